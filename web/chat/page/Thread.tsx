// The messages of a conversation: the folded part behind its divider, then the rest in order.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ChevronDown } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { cx } from '@/frame/ui';
import { useLocalizeSkill } from '@/skills/localizeSkill';
import type { Message } from '../types';
import { isDesktop } from '@/bridge';
import { useRevealRequest } from '../revealRequest';
import { ScrollKeeper, useRevealWindow } from './revealWindow';
import { rowKey, useDeferredRows } from './deferredRows';
import { chunkRanges } from './threadChunks';
import { useChunkAnchoring } from './chunkAnchoring';
import { Row, ThreadChunk } from './ThreadRows';
import type { ThreadProps } from './threadProps';

export type { ThreadProps } from './threadProps';

const keyOf = rowKey;
/** Messages on either side of one asked for by "Show in the conversation", drawn in full with it. */
const REVEAL_AROUND = 2;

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
  const { messages, summary, streaming, scroller, onLeaveEnd } = props;
  const { folded, others, lastAssistantId } = useMemo(() => splitThread(messages), [messages]);
  const { start, revealTo } = useRevealWindow(others.length, scroller, streaming);
  const deferred = useDeferredRows(others, scroller, streaming);
  const chunks = useMemo(() => chunkRanges(others.length, start), [others.length, start]);
  const anchoring = useChunkAnchoring(scroller);
  const rowsRef = useRef<HTMLDivElement>(null);
  const [foldedOpen, setFoldedOpen] = useState(false);
  const request = useRevealRequest((s) => s.request);

  // "Show in the conversation": draw the message (and its neighbours) in full, or open the compacted
  // part holding it, then (once it is on the page) scroll to it: at once when it is far away, since
  // a smooth ride over a long thread helps nobody and rows drawn on the way would cut it short.
  useEffect(() => {
    if (!request) return;
    const { messageId } = request;
    if (folded.some((m) => m.id === messageId)) {
      if (!foldedOpen) return setFoldedOpen(true);
    } else {
      const at = others.findIndex((m) => m.id === messageId);
      if (at < 0) return useRevealRequest.getState().done();
      if (at < start) return revealTo(at);
      if (deferred.isPlain(keyOf(others[at]))) {
        const around = others.slice(Math.max(start, at - REVEAL_AROUND), at + REVEAL_AROUND + 1);
        return deferred.drawNow(around.map(keyOf));
      }
    }
    const el = document.querySelector(`[data-message-id="${CSS.escape(messageId)}"]`);
    if (!el) return;
    const view = scroller.current?.getBoundingClientRect();
    const box = el.getBoundingClientRect();
    const far = !view || box.bottom < view.top - view.height || box.top > view.bottom + view.height;
    onLeaveEnd?.();
    el.scrollIntoView({ block: 'center', behavior: isDesktop() || far ? 'instant' : 'smooth' });
    useRevealRequest.getState().done();
  }, [request, folded, others, start, foldedOpen, revealTo, deferred, scroller, onLeaveEnd]);
  const localize = useLocalizeSkill();
  const skillLabel = useCallback((m: Message): string | null => {
    if (props.fixedSkill || m.role !== 'assistant' || !m.skill_id) return null;
    if (!m.pending && !m.content.trim()) return null;
    const listed = props.skills.find((s) => s.id === m.skill_id);
    return listed ? localize(listed).name : m.skill_name ?? null;
  }, [props.fixedSkill, props.skills, localize]);

  return (
    <div className="thread" ref={rowsRef}>
      {folded.length > 0 && (
        <CompactedDivider count={folded.length} summary={summary} open={foldedOpen} onOpenChange={setFoldedOpen}>
          {folded.map((m) => (
            <Row key={keyOf(m)} {...props} message={m} isLast={false} streaming={false} skillLabel={skillLabel(m)} />
          ))}
        </CompactedDivider>
      )}
      <ScrollKeeper epoch={`${start}:${deferred.drawnCount}`} scroller={scroller} rows={rowsRef}>
        {chunks.map(({ key, from, to }) => {
          const rows = others.slice(from, to);
          const holdsLast = lastAssistantId !== null && rows.some((m) => m.id === lastAssistantId);
          return (
            <ThreadChunk key={key} {...props} rows={rows} plain={rows.map((m) => deferred.isPlain(keyOf(m)))}
              lastAssistantId={holdsLast ? lastAssistantId : null} watch={deferred.watch} skillLabel={skillLabel} anchoring={anchoring} />
          );
        })}
      </ScrollKeeper>
    </div>
  );
}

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
