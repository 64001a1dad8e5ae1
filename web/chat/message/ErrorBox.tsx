import { RefreshCw, TriangleAlert } from 'lucide-react';
import { Button } from '@/frame/ui';
import { useTranslation } from '@/i18n';
import { messageReference, useCopied } from './useCopied';

/**
 * A failed answer: the error text, a retry when the request may simply be sent again, and, when the
 * conversation is known, its copyable reference.
 */
export function ErrorBox({ text, conversationId, messageId, onRetry }: {
  text: string;
  conversationId?: string;
  messageId: string;
  onRetry?: () => void;
}) {
  const { t } = useTranslation('chat');
  const { copied, copy } = useCopied();
  return (
    <div className="cm-error" role="alert">
      <TriangleAlert size={16} className="cm-error__icon" aria-hidden="true" />
      <div className="cm-error__body">
        <p className="cm-error__text">{text}</p>
        {onRetry && (
          <Button size="sm" icon={<RefreshCw size={14} />} onClick={onRetry}>{t('common:action.retry')}</Button>
        )}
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
