import { Copy, MoreHorizontal, Pencil, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { IconButton, Menu, notify } from '@/frame/ui';
import { copyText } from '@/chat/markdown/copyText';

export interface ConversationActionsProps {
  conversationId: string;
  onRename(): void;
  onDelete(): void;
  onOpenChange?(open: boolean): void;
}

/** The "…" menu of a conversation row: rename, copy its id, delete. */
export function ConversationActions({ conversationId, onRename, onDelete, onOpenChange }: ConversationActionsProps) {
  const { t } = useTranslation(['sidebar', 'chat']);
  return (
    <Menu
      label={t('sidebar:conversation.actions')}
      align="end"
      width={200}
      onOpenChange={onOpenChange}
      items={[
        { id: 'rename', label: t('sidebar:conversation.rename'), icon: <Pencil /> },
        { id: 'copy', label: t('chat:conversation.copyId'), icon: <Copy /> },
        { id: 'delete', label: t('sidebar:conversation.delete'), icon: <Trash2 />, danger: true, separatorBefore: true },
      ]}
      onSelect={(id) => {
        if (id === 'rename') onRename();
        else if (id === 'delete') onDelete();
        else if (id === 'copy') {
          void copyText(conversationId).then((ok) => {
            if (ok) notify.success(t('chat:actions.copied'));
          });
        }
      }}
      trigger={(props) => (
        <IconButton {...props} size="sm" className="sb-row__actions" label={t('sidebar:conversation.actions')} icon={<MoreHorizontal />} />
      )}
    />
  );
}
