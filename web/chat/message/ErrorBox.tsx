import { TriangleAlert } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { messageReference, useCopied } from './useCopied';

/** A failed answer: the error text and, when the conversation is known, its copyable reference. */
export function ErrorBox({ text, conversationId, messageId }: { text: string; conversationId?: string; messageId: string }) {
  const { t } = useTranslation('chat');
  const { copied, copy } = useCopied();
  return (
    <div className="cm-error" role="alert">
      <TriangleAlert size={16} className="cm-error__icon" aria-hidden="true" />
      <div className="cm-error__body">
        <p className="cm-error__text">{text}</p>
        {conversationId && (
          <button type="button" className="cm-error__ref" title={t('actions.copyReference')}
            onClick={() => void copy(messageReference(conversationId, messageId))}>
            {copied ? t('actions.copied') : t('actions.errorRef', { conversation: conversationId.slice(0, 8), message: messageId.slice(0, 8) })}
          </button>
        )}
      </div>
    </div>
  );
}
