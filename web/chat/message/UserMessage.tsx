import { Paperclip } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { openViewer } from '@/viewer';
import { ImageThumbButton } from '../files/ImageThumbButton';
import type { Message } from '../types';
import { isImageName } from '../composer/fileTypes';
import { MessageActions } from './MessageActions';
import { MessageEditor } from './MessageEditor';
import { useActionsShown } from './useActionsShown';

interface Props {
  conversationId: string | undefined;
  message: Message;
  streaming: boolean;
  editing: boolean;
  onEditStart?: (messageId: string) => void;
  onEditCancel?: () => void;
  onEditSubmit?: (messageId: string, content: string) => void;
}

export function UserMessage({ conversationId, message, streaming, editing, onEditStart, onEditCancel, onEditSubmit }: Props) {
  const { t } = useTranslation('chat');
  const { ref, shown, handlers } = useActionsShown<HTMLDivElement>();
  const attachments = message.attachments ?? [];
  return (
    <div ref={ref} className="cm-user" data-message-id={message.id} {...handlers}>
      {editing ? (
        <MessageEditor initial={message.unsent_edit ?? message.content} onCancel={() => onEditCancel?.()}
          onSubmit={(text) => onEditSubmit?.(message.id, text)} />
      ) : (
        <div className="cm-bubble">{message.content}</div>
      )}
      {attachments.length > 0 && (
        <div className="cm-attachments">
          {attachments.map((a) =>
            isImageName(a.filename) ? (
              <ImageThumbButton key={a.id} source="attachments" id={a.id} filename={a.filename}
                layoutId={`message-${message.id}-${a.id}`} />
            ) : (
              <button key={a.id} type="button" className="cm-chip" aria-label={t('files.open', { name: a.filename })}
                title={a.filename}
                onClick={() => void openViewer({ source: 'attachments', id: a.id, title: a.filename }).catch(() => undefined)}>
                <Paperclip size={13} aria-hidden="true" />
                <span className="cm-chip__name">{a.filename}</span>
              </button>
            ),
          )}
        </div>
      )}
      {!streaming && !editing && (
        <div className="cm-user__foot" data-shown={shown || undefined}>
          <MessageActions text={message.content} conversationId={conversationId} messageId={message.id}
            onEdit={onEditStart ? () => onEditStart(message.id) : undefined} />
        </div>
      )}
    </div>
  );
}
