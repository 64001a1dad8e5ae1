import type { ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Dialog } from '@/frame/ui';
import { useLiftNotifications } from './useLiftNotifications';

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  /** The danger button's label; "Delete" by default. */
  confirmLabel?: ReactNode;
  busy?: boolean;
  /** The action cannot go ahead as things stand (the description says why). */
  disabled?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

/** Asks before a destructive action; the page closes it once the action succeeded. */
export function ConfirmDialog({ open, title, description, confirmLabel, busy, disabled, onConfirm, onClose }: ConfirmDialogProps) {
  const { t } = useTranslation('admin');
  useLiftNotifications(open);
  return (
    <Dialog
      open={open}
      onClose={onClose}
      size="sm"
      title={title}
      footer={(
        <>
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button variant="danger" loading={busy} disabled={disabled} onClick={onConfirm}>{confirmLabel ?? t('common.delete')}</Button>
        </>
      )}
    >
      {description && <p className="admin-confirm__text">{description}</p>}
    </Dialog>
  );
}
