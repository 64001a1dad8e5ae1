import { useId } from 'react';
import { Button, Dialog, cx } from '@/frame/ui';

export type FolderDeleteMode = 'cascade' | 'reparent';

export interface FolderDeleteDialogProps {
  /** The folder being deleted; none keeps the dialog closed. */
  folder: { id: string; name: string } | null;
  mode: FolderDeleteMode;
  onModeChange(mode: FolderDeleteMode): void;
  loading?: boolean;
  onOpenChange(open: boolean): void;
  onConfirm(): void;
  /** Radio group name ("folder-delete-mode" for knowledge bases). */
  groupName: string;
  texts: {
    title: string;
    cascade: string;
    cascadeHint: string;
    reparent: string;
    reparentHint: string;
    confirm: string;
    cancel: string;
  };
}

/** Asks how to delete a folder: with everything inside, or moving its contents up. */
export function FolderDeleteDialog({ folder, mode, onModeChange, loading, onOpenChange, onConfirm, groupName, texts }: FolderDeleteDialogProps) {
  const id = useId();
  const options: Array<{ value: FolderDeleteMode; label: string; hint: string }> = [
    { value: 'cascade', label: texts.cascade, hint: texts.cascadeHint },
    { value: 'reparent', label: texts.reparent, hint: texts.reparentHint },
  ];
  return (
    <Dialog
      open={folder !== null}
      onClose={() => onOpenChange(false)}
      title={texts.title}
      size="md"
      footer={(
        <>
          <Button onClick={() => onOpenChange(false)}>{texts.cancel}</Button>
          <Button variant="danger" loading={loading} onClick={onConfirm}>{texts.confirm}</Button>
        </>
      )}
    >
      <div className="tree-delete" role="radiogroup" aria-label={texts.title}>
        {options.map((option) => (
          <label key={option.value} className={cx('tree-delete__option', mode === option.value && 'tree-delete__option--chosen')}>
            <input
              type="radio"
              name={groupName}
              value={option.value}
              checked={mode === option.value}
              onChange={() => onModeChange(option.value)}
              aria-describedby={`${id}-${option.value}`}
            />
            <span className="tree-delete__text">
              <span className="tree-delete__label">{option.label}</span>
              <span id={`${id}-${option.value}`} className="tree-delete__hint">{option.hint}</span>
            </span>
          </label>
        ))}
      </div>
    </Dialog>
  );
}
