import type { ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Dialog } from '@/frame/ui';
import { useLiftNotifications } from './useLiftNotifications';

export interface EditSheetProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  /** Shown for an existing record: a danger "Delete" on the left that opens the page's confirmation. */
  onDelete?: () => void;
  /** Extra footer buttons between "Delete" and "Save". */
  extraActions?: ReactNode;
  /** Footer buttons on the left, in place of (or beside) "Delete". */
  startActions?: ReactNode;
  onSave: () => void;
  saving?: boolean;
  saveDisabled?: boolean;
  size?: 'md' | 'lg' | 'xl';
  children: ReactNode;
}

/** The side sheet in which a record is created or edited; closing it discards the input. */
export function EditSheet({
  open, onClose, title, description, onDelete, extraActions, startActions, onSave, saving, saveDisabled, size = 'lg', children,
}: EditSheetProps) {
  const { t } = useTranslation('admin');
  useLiftNotifications(open);
  return (
    <Dialog
      open={open}
      onClose={onClose}
      side="right"
      size={size}
      title={title}
      description={description}
      className="admin-sheet"
      footer={(
        <div className="admin-sheet__footer">
          {onDelete && <Button variant="danger" onClick={onDelete}>{t('common.delete')}</Button>}
          {startActions}
          <span className="admin-sheet__spacer" />
          {extraActions}
          <Button variant="primary" loading={saving} disabled={saveDisabled} onClick={onSave}>{t('common.save')}</Button>
        </div>
      )}
    >
      <form className="admin-form" onSubmit={(e) => { e.preventDefault(); if (!saving && !saveDisabled) onSave(); }}>
        {children}
        {/* Enter in a single-line field saves, as in any form. */}
        <button type="submit" hidden tabIndex={-1} aria-hidden="true" />
      </form>
    </Dialog>
  );
}
