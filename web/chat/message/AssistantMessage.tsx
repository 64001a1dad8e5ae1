import { useMemo } from 'react';
import { useTranslation } from '@/i18n';
import { BrandMark } from '@/frame/brand/BrandMark';
import { useNarrow } from '@/frame/breakpoints';
import type { Message, Source, ToolCall } from '../types';
import { ErrorBox } from './ErrorBox';
import { linkTargets } from './linkTargets';
import { MessageActions } from './MessageActions';
import { LinkTargetsProvider, renderMessageLink } from './MessageLink';
import { Reasoning } from './Reasoning';
import { SkillBadge } from './SkillBadge';
import { SourceChips } from './SourceChips';
import { StreamedText } from './StreamedText';
import { ToolActivity } from './ToolActivity';
import { useActionsShown } from './useActionsShown';
import { usageLine } from './usageLine';

const NO_CALLS: ToolCall[] = [];
const NO_SOURCES: Source[] = [];

interface Props {
  conversationId: string | undefined;
  message: Message;
  isLast: boolean;
  streaming: boolean;
  onRegenerate?: () => void;
  /** Sends the refused request again; offered on the last answer when it was refused as resendable. */
  onResend?: () => void;
  skillLabel?: string | null;
  onPinSkill?: (skillId: string) => void;
}

export function AssistantMessage({ conversationId, message, isLast, streaming, onRegenerate, onResend, skillLabel, onPinSkill }: Props) {
  const { t } = useTranslation('chat');
  const narrow = useNarrow();
  const { ref, shown, handlers } = useActionsShown<HTMLDivElement>();
  const pending = Boolean(message.pending);
  const calls = message.tool_calls ?? NO_CALLS;
  const sources = message.sources ?? NO_SOURCES;
  const blank = message.content.trim() === '';

  // Links only change meaning when what the message produced changes, not on every delta.
  const targets = useMemo(
    () => linkTargets(message),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [message.tool_calls, message.attachments, message.sources],
  );

  const inProject = calls.some((c) => c.name === 'project_search');
  const usage = message.usage && !narrow
    ? usageLine(message.usage, message.endpoint_name, {
      tok: t('usage.tok'), toksPerSec: t('usage.toksPerSec'), ttft: t('usage.ttft'), ms: t('usage.ms'),
    })
    : null;
  const footer = !streaming && !pending && !blank;

  return (
    <div ref={ref} className="cm-assistant" data-message-id={message.id} {...handlers}>
      {isLast && <div className="cm-mark"><BrandMark size={22} animated /></div>}
      {skillLabel && <SkillBadge label={skillLabel} skillId={message.skill_id} onPin={onPinSkill} />}
      {message.reasoning && <Reasoning text={message.reasoning} ms={message.reasoning_ms} pending={pending} />}
      <ToolActivity calls={calls} sources={sources} />
      {(!blank || pending) && (
        <LinkTargetsProvider value={targets}>
          <StreamedText content={message.content} pending={pending} renderLink={renderMessageLink} />
        </LinkTargetsProvider>
      )}
      {message.error && (
        <ErrorBox text={message.error} conversationId={conversationId} messageId={message.id}
          onRetry={message.resendable && isLast && !streaming ? onResend : undefined} />
      )}
      {sources.length > 0 && <SourceChips sources={sources} variant={inProject ? 'project' : 'kb'} />}
      {footer && (
        <div className="cm-assistant__foot" data-shown={shown || undefined}>
          <MessageActions text={message.content} conversationId={conversationId} messageId={message.id}
            onRegenerate={isLast ? onRegenerate : undefined} />
          {usage && <span className="cm-usage">{usage}</span>}
        </div>
      )}
    </div>
  );
}
