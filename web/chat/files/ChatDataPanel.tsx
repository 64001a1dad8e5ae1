import { Dialog } from '@/frame/ui';
import { useTranslation } from '@/i18n';

export interface ChatDataPanelProps {
  conversationId: string;
  open: boolean;
  onClose: () => void;
}

export function ChatDataPanel({ open, onClose }: ChatDataPanelProps) {
  const { t } = useTranslation('chat');
  return <Dialog open={open} onClose={onClose} side="right" title={t('assets.title')} />;
}
