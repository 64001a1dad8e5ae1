// The scrolling thread with its following rule. It alone subscribes to the session's messages,
// so a streamed delta redraws the thread (and only its last message), never the composer or header;
// a growing answer is redrawn at the pace the page keeps (pacedSession.ts).
import { useImperativeHandle, useRef, type Ref } from 'react';
import { ArrowDown } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { IconButton, Spinner } from '@/frame/ui';
import { usePacedChatSession } from './pacedSession';
import { useStickToBottom } from './stickToBottom';
import { Thread, type ThreadProps } from './Thread';

export interface ThreadPaneHandle {
  /** Follow the newest message again (after a send, regenerate or edit). */
  stick(smooth?: boolean): void;
}

type Props = Omit<ThreadProps, 'messages' | 'streaming' | 'scroller'> & {
  /** The conversation is still loading. */
  loading: boolean;
  paneRef: Ref<ThreadPaneHandle>;
};

export function ThreadPane({ loading, paneRef, ...threadProps }: Props) {
  const { t } = useTranslation('chat');
  const session = usePacedChatSession(threadProps.conversationId);
  const scroller = useRef<HTMLDivElement>(null);
  const { messages, streaming } = session;
  const last = messages[messages.length - 1];
  const { sticking, stick, release } = useStickToBottom(scroller, {
    messageCount: messages.length,
    lastLength: last?.content.length ?? 0,
    streaming,
  });

  useImperativeHandle(paneRef, () => ({ stick }), [stick]);

  return (
    <div className="chat-pane">
      <div className="chat-scroll" ref={scroller}>
        <div className="chat-column">
          {loading && messages.length === 0 ? (
            <div className="chat-loading"><Spinner size={20} /></div>
          ) : (
            <Thread {...threadProps} messages={messages} streaming={streaming} scroller={scroller} onLeaveEnd={release} />
          )}
          <div className="chat-scroll__end" aria-hidden="true" />
        </div>
      </div>
      {!sticking && messages.length > 0 && (
        <IconButton className="chat-latest" variant="secondary" label={t('thread.scrollToLatest')}
          icon={<ArrowDown size={16} />} onClick={() => stick(true)} />
      )}
    </div>
  );
}
