import { memo, type DragEvent, type FocusEvent, type KeyboardEvent, type ReactNode } from 'react';
import { ChevronRight, File as FileIcon, Folder, FolderOpen } from 'lucide-react';
import { Skeleton, cx } from '@/frame/ui';
import { ROOT_KEY, type FlatRow, type TreeDragPayload } from './types';

const INDENT = 16;

/** What rows do with events; one object for the life of a tree, so rows that did not change are not drawn again. */
export interface RowHandlers {
  activate(row: FlatRow): void;
  keyDown(e: KeyboardEvent<HTMLDivElement>, key: string): void;
  toggle(id: string): void;
  focus(e: FocusEvent, key: string): void;
  arm(key: string): void;
  startDrag(e: DragEvent, payload: TreeDragPayload, parentId: string | null): void;
  endDrag(): void;
  dragOver(e: DragEvent, target: string | null, key: string): void;
  dragLeave(e: DragEvent, key: string): void;
  drop(e: DragEvent, target: string | null): void;
}

export interface TreeRowProps {
  row: FlatRow;
  on: RowHandlers;
  /** In selection mode, whether this is the selected row; undefined outside it. */
  selected?: boolean;
  disabled?: boolean;
  renaming?: boolean;
  /** The drag under the pointer would land here. */
  dropping?: boolean;
  dragging?: boolean;
  /** Folder and file rows can be dragged. */
  draggable?: boolean;
  /** Folder and root rows take drops. */
  dropTarget?: boolean;
  /** A file row takes the focus (it opens, or has actions). */
  focusable?: boolean;
  /** The row's action buttons; given only to the row under the pointer or holding the focus. */
  actions?: ReactNode;
  /** The inline name editor, for the new-folder row and the folder under rename. */
  editor?: ReactNode;
  rootLabel?: string;
}

/** One row of a folder tree; drawn again only when something it shows changed. */
export const TreeRow = memo(function TreeRow(p: TreeRowProps) {
  const { row, on } = p;
  const indent = { paddingLeft: row.depth * INDENT + 4 };
  const common = {
    'data-row-key': row.key,
    'aria-level': row.depth + 1,
    onFocus: (e: FocusEvent) => on.focus(e, row.key),
    onPointerEnter: () => on.arm(row.key),
  };
  const dropTarget = (target: string | null) => (p.dropTarget ? {
    'data-drop-key': row.key,
    'data-drop-folder': target ?? '',
    onDragOver: (e: DragEvent) => on.dragOver(e, target, row.key),
    onDragLeave: (e: DragEvent) => on.dragLeave(e, row.key),
    onDrop: (e: DragEvent) => on.drop(e, target),
  } : {});
  switch (row.kind) {
    case 'loading':
      return (
        <div role="treeitem" aria-busy="true" aria-level={row.depth + 1} className="tree-row tree-row--loading" style={indent}>
          <Skeleton width="40%" height={10} />
        </div>
      );
    case 'input':
      return (
        <div role="treeitem" aria-level={row.depth + 1} className="tree-row tree-row--input" style={indent}>
          <span className="tree-row__chevron" aria-hidden="true" />
          <Folder size={14} className="tree-row__icon" aria-hidden="true" />
          {p.editor}
        </div>
      );
    case 'root':
      return (
        <div
          {...common}
          {...dropTarget(null)}
          role="treeitem"
          aria-expanded={row.open}
          aria-selected={p.selected}
          tabIndex={0}
          className={cx('tree-row tree-row--folder', p.selected && 'tree-row--selected', p.dropping && 'tree-row--drop')}
          style={indent}
          onClick={() => on.activate(row)}
          onKeyDown={(e) => on.keyDown(e, row.key)}
        >
          <Chevron open={row.open} onToggle={() => on.toggle(ROOT_KEY)} />
          <FolderIcon open={row.open} />
          <span className="tree-row__name">{p.rootLabel}</span>
        </div>
      );
    case 'folder': {
      const { folder } = row;
      const { disabled, renaming } = p;
      return (
        <div
          {...common}
          {...dropTarget(folder.id)}
          role="treeitem"
          aria-expanded={row.open}
          aria-selected={p.selected}
          aria-disabled={disabled || undefined}
          tabIndex={disabled || renaming ? undefined : 0}
          className={cx(
            'tree-row tree-row--folder', disabled && 'tree-row--disabled', p.selected && 'tree-row--selected',
            p.dropping && 'tree-row--drop', p.dragging && 'tree-row--dragging',
          )}
          style={indent}
          draggable={p.draggable && !renaming && !disabled ? true : undefined}
          onDragStart={p.draggable && !renaming ? (e) => on.startDrag(e, { kind: 'folder', id: folder.id }, folder.parentId) : undefined}
          onDragEnd={on.endDrag}
          onClick={() => { if (!renaming) on.activate(row); }}
          onKeyDown={(e) => on.keyDown(e, row.key)}
        >
          <Chevron open={row.open} onToggle={() => on.toggle(folder.id)} />
          <FolderIcon open={row.open} />
          {renaming ? p.editor : <span className="tree-row__name" title={folder.name}>{folder.name}</span>}
          {!renaming && folder.meta != null && <span className="tree-row__count">{folder.meta}</span>}
          {!renaming && p.actions != null && <RowActions>{p.actions}</RowActions>}
        </div>
      );
    }
    case 'file': {
      const { file } = row;
      return (
        <div
          {...common}
          role="treeitem"
          tabIndex={p.focusable ? 0 : undefined}
          className={cx('tree-row tree-row--file', file.onActivate !== undefined && 'tree-row--activatable', p.dragging && 'tree-row--dragging')}
          style={indent}
          draggable={p.draggable || undefined}
          onDragStart={p.draggable ? (e) => on.startDrag(e, { kind: 'file', id: file.id }, file.folderId) : undefined}
          onDragEnd={on.endDrag}
          onClick={() => file.onActivate?.()}
          onKeyDown={(e) => on.keyDown(e, row.key)}
        >
          <span className="tree-row__chevron" aria-hidden="true" />
          <FileIcon size={14} className="tree-row__icon tree-row__icon--file" aria-hidden="true" />
          {file.leading}
          <span className="tree-row__name" title={file.title ?? file.name}>{file.name}</span>
          {file.meta != null && <span className="tree-row__meta ui-mono">{file.meta}</span>}
          {file.trailing}
          {p.actions != null && <RowActions>{p.actions}</RowActions>}
        </div>
      );
    }
  }
}, sameProps);

/**
 * Rows are flattened anew whenever the tree changes; a row that shows the same folder or file at the same
 * place is the same row.
 */
function sameRow(a: FlatRow, b: FlatRow): boolean {
  if (a === b) return true;
  if (a.kind !== b.kind || a.key !== b.key || a.depth !== b.depth) return false;
  if (a.kind === 'folder') return b.kind === 'folder' && a.folder === b.folder && a.open === b.open;
  if (a.kind === 'file') return b.kind === 'file' && a.file === b.file;
  if (a.kind === 'root') return b.kind === 'root' && a.open === b.open;
  return true;
}

function sameProps(a: TreeRowProps, b: TreeRowProps): boolean {
  if (!sameRow(a.row, b.row)) return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as Array<keyof TreeRowProps>);
  for (const key of keys) if (key !== 'row' && !Object.is(a[key], b[key])) return false;
  return true;
}

function FolderIcon({ open }: { open: boolean }) {
  return open
    ? <FolderOpen size={14} className="tree-row__icon" aria-hidden="true" />
    : <Folder size={14} className="tree-row__icon" aria-hidden="true" />;
}

function Chevron({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <span
      className={cx('tree-row__chevron tree-row__chevron--button', open && 'tree-row__chevron--open')}
      aria-hidden="true"
      onClick={(e) => { e.stopPropagation(); onToggle(); }}
    >
      <ChevronRight size={13} />
    </span>
  );
}

/** Action buttons of a row: shown on hover or focus within, and their clicks stay theirs. */
function RowActions({ children }: { children: ReactNode }) {
  return (
    <span className="tree-row__actions" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
      {children}
    </span>
  );
}
