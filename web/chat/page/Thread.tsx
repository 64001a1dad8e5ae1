// The messages of a conversation: the folded part behind its divider, then the rest in order.
import { memo, useCallback, useEffect, useMemo, useState, type RefObject } from 'react';
import { ChevronDown } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { cx } from '@/frame/ui';
import { useLocalizeSkill } from '@/skills/localizeSkill';
import { MessageView } from '../message';
import type { Message, Skill } from '../types';
import { isDesktop } from '@/bridge';
import { useRevealRequest } from '../revealRequest';
import { ScrollKeeper, useRevealWindow } from './revealWindow';

export interface ThreadProps {
  conversationId: string | undefined;
  messages: Message[];
  summary: string | null;
  streaming: boolean;
  /** The conversation fixes its skill: no "Auto" badges. */
  fixedSkill: boolean;
  skills: Skill[];
  editingId: string | null;
  scroller: RefObject<HTMLElement | null>;
  onRegenerate(): void;
  onEditStart(id: string): void;
  onEditCancel(): void;
  onEditSubmit(id: string, content: string): void;
  onPinSkill(id: string): void;
}

const keyOf = (m: Message) => m.client_key ?? m.id;

export function splitThread(messages: readonly Message[]) {
  const visible = messages.filter((m) => m.role !== 'tool');
  const folded = visible.filter((m) => m.folded);
  const others = visible.filter((m) => !m.folded);
  let lastAssistantId: string | null = null;
  for (let i = others.length - 1; i >= 0; i--) {
    if (others[i].role === 'assistant') { lastAssistantId = others[i].id; break; }
  }
  return { folded, others, lastAssistantId };
}

export function Thread(props: ThreadProps) {
  const { messages, summary, streaming, scroller } = props;
  const { folded, others, lastAssistantId } = useMemo(() => splitThread(messages), [messages]);
  const { start, revealTo } = useRevealWindow(others.length, scroller, streaming);
  const [foldedOpen, setFoldedOpen] = useState(false);
  const request = useRevealRequest((s) => s.request);

  // "Show in the conversation": draw the message or open the compacted part holding it, then
  // (once it is on the page) scroll to it.
  useEffect(() => {
    if (!request) return;
    const { messageId } = request;
    if (folded.some((m) => m.id === messageId)) {
      if (!foldedOpen) return setFoldedOpen(true);
    } else {
      const at = others.findIndex((m) => m.id === messageId);
      if (at < 0) return useRevealRequest.getState().done();
      if (at < start) return revealTo(at);
    }
    const el = document.querySelector(`[data-message-id="${CSS.escape(messageId)}"]`);
    if (!el) return;
    el.scrollIntoView({ block: 'center', behavior: isDesktop() ? 'instant' : 'smooth' });
    useRevealRequest.getState().done();
  }, [request, folded, others, start, foldedOpen, revealTo]);
  const localize = useLocalizeSkill();
  const skillLabel = useCallback((m: Message): string | null => {
    if (props.fixedSkill || m.role !== 'assistant' || !m.skill_id) return null;
    if (!m.pending && !m.content.trim()) return null;
    const listed = props.skills.find((s) => s.id === m.skill_id);
    return listed ? localize(listed).name : m.skill_name ?? null;
  }, [props.fixedSkill, props.skills, localize]);

  return (
    <div className="thread">
      {folded.length > 0 && (
        <CompactedDivider count={folded.length} summary={summary} open={foldedOpen} onOpenChange={setFoldedOpen}>
          {folded.map((m) => (
            <Row key={keyOf(m)} {...props} message={m} isLast={false} streaming={false} skillLabel={skillLabel(m)} />
          ))}
        </CompactedDivider>
      )}
      <ScrollKeeper start={start} scroller={scroller}>
        {others.slice(start).map((m) => (
          <Row key={keyOf(m)} {...props} message={m} isLast={m.id === lastAssistantId} streaming={streaming}
            skillLabel={skillLabel(m)} />
        ))}
      </ScrollKeeper>
    </div>
  );
}

type RowProps = ThreadProps & { message: Message; isLast: boolean; skillLabel: string | null };

const Row = memo(function Row({ message, isLast, streaming, skillLabel, ...p }: RowProps) {
  return (
    <div className="thread__row">
      <MessageView
        conversationId={p.conversationId}
        message={message}
        isLast={isLast}
        streaming={streaming}
        editing={p.editingId === message.id}
        onRegenerate={p.onRegenerate}
        onEditStart={p.onEditStart}
        onEditCancel={p.onEditCancel}
        onEditSubmit={p.onEditSubmit}
        skillLabel={skillLabel}
        onPinSkill={p.onPinSkill}
      />
    </div>
  );
}, (a, b) =>
  a.message === b.message && a.isLast === b.isLast && a.streaming === b.streaming && a.skillLabel === b.skillLabel
  && (a.editingId === a.message.id) === (b.editingId === b.message.id) && a.conversationId === b.conversationId
  && a.onRegenerate === b.onRegenerate && a.onEditStart === b.onEditStart && a.onEditCancel === b.onEditCancel
  && a.onEditSubmit === b.onEditSubmit && a.onPinSkill === b.onPinSkill);

function CompactedDivider({ count, summary, open, onOpenChange: setOpen, children }: {
  count: number;
  summary: string | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  children: React.ReactNode;
}) {
  const { t } = useTranslation('chat');
  return (
    <section className={cx('compacted', open && 'compacted--open')}>
      <button type="button" className="compacted__toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="compacted__label">{t('compact.divider', { count })}</span>
        <span className="compacted__rule" aria-hidden="true" />
        <ChevronDown size={14} className="compacted__chevron" aria-hidden="true" />
      </button>
      {open && (
        <div className="compacted__body">
          {summary && (
            <div className="compacted__summary">
              <p className="compacted__summary-title">{t('compact.summaryTitle')}</p>
              <p className="compacted__summary-text">{summary}</p>
            </div>
          )}
          {children}
        </div>
      )}
    </section>
  );
}
