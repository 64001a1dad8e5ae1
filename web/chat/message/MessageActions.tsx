import { Check, Copy, Hash, Pencil, RefreshCw } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { IconButton } from '@/frame/ui';
import { messageReference, useCopied } from './useCopied';

interface Props {
  text: string;
  conversationId: string | undefined;
  messageId: string;
  onEdit?: () => void;
  onRegenerate?: () => void;
}

/** Copy, copy reference, and edit (user) or regenerate (last answer). */
export function MessageActions({ text, conversationId, messageId, onEdit, onRegenerate }: Props) {
  const { t } = useTranslation('chat');
  const textCopy = useCopied();
  const refCopy = useCopied();
  return (
    <div className="cm-actions">
      <IconButton size="sm" label={textCopy.copied ? t('actions.copied') : t('actions.copy')}
        icon={textCopy.copied ? <Check size={14} /> : <Copy size={14} />} onClick={() => void textCopy.copy(text)} />
      {conversationId && (
        <IconButton size="sm" label={refCopy.copied ? t('actions.copied') : t('actions.copyReference')}
          icon={refCopy.copied ? <Check size={14} /> : <Hash size={14} />}
          onClick={() => void refCopy.copy(messageReference(conversationId, messageId))} />
      )}
      {onEdit && <IconButton size="sm" label={t('actions.edit')} icon={<Pencil size={14} />} onClick={onEdit} />}
      {onRegenerate && <IconButton size="sm" label={t('actions.regenerate')} icon={<RefreshCw size={14} />} onClick={onRegenerate} />}
    </div>
  );
}
