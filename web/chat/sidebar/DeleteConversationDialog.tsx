import { useMatch, useNavigate } from 'react-router';
import { useTranslation } from '@/i18n';
import { Button, Dialog } from '@/frame/ui';
import type { ConversationSummary } from '@/chat/types';
import { useDeleteConversation } from '@/chat/queries';

export interface DeleteConversationDialogProps {
  conversation: ConversationSummary | null;
  onClose(): void;
  /** Told which conversation went, after a successful deletion. */
  onDeleted?(id: string): void;
}

/** Asks before deleting; leaves the conversation's address for /chat when it was the open one. */
export function DeleteConversationDialog({ conversation, onClose, onDeleted }: DeleteConversationDialogProps) {
  const { t } = useTranslation(['sidebar', 'common']);
  const remove = useDeleteConversation();
  const navigate = useNavigate();
  const open = useMatch('/chat/:id')?.params.id;
  const title = conversation?.title || t('sidebar:conversation.untitled');

  const confirm = async () => {
    if (!conversation) return;
    const id = conversation.id;
    try {
      await remove.mutateAsync(id);
    } catch {
      onClose();
      return;
    }
    onClose();
    if (open === id) navigate('/chat', { replace: true });
    onDeleted?.(id);
  };

  return (
    <Dialog
      open={conversation !== null}
      onClose={onClose}
      size="sm"
      title={t('sidebar:conversation.deleteTitle')}
      description={t('sidebar:conversation.deleteDescription', { title })}
      footer={(
        <>
          <Button onClick={onClose}>{t('common:action.cancel')}</Button>
          <Button variant="danger" loading={remove.isPending} onClick={() => void confirm()}>{t('common:action.delete')}</Button>
        </>
      )}
    />
  );
}
