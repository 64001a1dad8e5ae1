import { useEffect, useMemo, useState } from 'react';
import { Button, Dialog } from '@/frame/ui';
import { FolderTree } from './FolderTree';
import { ROOT_KEY, type TreeFolder } from './types';

export interface MoveDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  folders: readonly TreeFolder[];
  disabledIds?: ReadonlySet<string>;
  /** Where the item is now (null: the root). */
  currentParentId: string | null;
  title: string;
  description?: string;
  confirmLabel: string;
  cancelLabel: string;
  rootLabel: string;
  loading?: boolean;
  onConfirm(target: string | null): void;
}

const noToggle = () => {};

/** Picks a destination folder in a fully expanded, folders-only tree. */
export function MoveDialog(props: MoveDialogProps) {
  const { open, onOpenChange, folders, disabledIds, currentParentId, title, description, confirmLabel, cancelLabel, rootLabel, loading, onConfirm } = props;
  const [selected, setSelected] = useState<string | null>(currentParentId);
  useEffect(() => {
    if (open) setSelected(currentParentId);
  }, [open, currentParentId]);
  const expanded = useMemo(() => new Set([ROOT_KEY, ...folders.map((f) => f.id)]), [folders]);
  return (
    <Dialog
      open={open}
      onClose={() => onOpenChange(false)}
      title={title}
      description={description}
      size="md"
      footer={(
        <>
          <Button onClick={() => onOpenChange(false)}>{cancelLabel}</Button>
          <Button variant="primary" loading={loading} disabled={selected === currentParentId} onClick={() => onConfirm(selected)}>
            {confirmLabel}
          </Button>
        </>
      )}
    >
      <div className="tree-move__body">
        <FolderTree
          folders={folders}
          expanded={expanded}
          onToggle={noToggle}
          foldersOnly
          showRoot
          rootLabel={rootLabel}
          selectedId={selected}
          onSelect={setSelected}
          disabledIds={disabledIds}
          frameless
          ariaLabel={title}
        />
      </div>
    </Dialog>
  );
}
