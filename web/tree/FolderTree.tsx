import {
  useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState,
  type DragEvent, type FocusEvent, type KeyboardEvent, type ReactNode,
} from 'react';
import { nativeDropPoint, useNativeDrop } from '@/bridge';
import { cx } from '@/frame/ui';
import { acceptsDrop, parsePayload, type DragFacts } from './drag';
import { flattenRows } from './flatten';
import { childrenMap, subtreeOf } from './order';
import { useRowWindow } from './rowWindow';
import { InlineEditor } from './InlineEditor';
import { TreeRow, type RowHandlers } from './TreeRow';
import { ROOT_KEY, TREE_DRAG_TYPE, type FlatRow, type TreeDragPayload, type TreeFile, type TreeFolder } from './types';

export const ROW_HEIGHT = 28;
const OVERSCAN = 12;

export interface FolderTreeProps {
  folders: readonly TreeFolder[];
  /** A folder's files (null: the root); undefined while they are not loaded. */
  filesOf?: (folderId: string | null) => readonly TreeFile[] | undefined;
  isLoading?: (folderId: string | null) => boolean;
  expanded: ReadonlySet<string>;
  onToggle: (id: string) => void;
  folderActions?: (folder: TreeFolder) => ReactNode;
  fileActions?: (file: TreeFile) => ReactNode;
  renamingId?: string | null;
  /** undefined: not creating; null: a new folder at the root; else in that folder. */
  creatingIn?: string | null;
  editValue?: string;
  editPlaceholder?: string;
  editLabel?: string;
  onEditChange?: (value: string) => void;
  onEditSubmit?: () => void;
  onEditCancel?: () => void;
  editBusy?: boolean;
  showRoot?: boolean;
  rootLabel?: string;
  /** Selection mode: rows select instead of toggling. */
  selectedId?: string | null;
  onSelect?: (folderId: string | null) => void;
  disabledIds?: ReadonlySet<string>;
  foldersOnly?: boolean;
  draggable?: boolean;
  onDropInto?: (target: string | null, payload: TreeDragPayload) => void;
  onFilesDrop?: (target: string | null, event: DragEvent) => void;
  /** A drop from the operating system in the desktop shell (the shell's drop payload), on a row or the root. */
  onNativeDrop?: (target: string | null, payload: unknown) => void;
  compact?: boolean;
  /** Drawn in place of a tree without rows. */
  empty?: ReactNode;
  ariaLabel?: string;
  /** No frame of its own (inside a dialog). */
  frameless?: boolean;
  className?: string;
}

const NO_IDS: ReadonlySet<string> = new Set();

interface Dragged { kind: 'folder' | 'file'; id: string; parentId: string | null; subtree?: ReadonlySet<string> }

/** A folder hierarchy with its files: expansion, inline naming, drags between rows and drops from the system. */
export function FolderTree(props: FolderTreeProps) {
  const {
    folders, filesOf, isLoading, expanded, onToggle, folderActions, fileActions, renamingId, creatingIn,
    showRoot, rootLabel, selectedId, onSelect, disabledIds = NO_IDS, foldersOnly, draggable, onDropInto, onFilesDrop,
    onNativeDrop, compact, empty, ariaLabel, frameless, className,
  } = props;
  const selection = onSelect !== undefined;
  const children = useMemo(() => childrenMap(folders), [folders]);
  const rows = useMemo(
    () => flattenRows({ children, expanded, creatingIn, showRoot, foldersOnly, filesOf, isLoading }),
    [children, expanded, creatingIn, showRoot, foldersOnly, filesOf, isLoading],
  );

  const [dragged, setDragged] = useState<Dragged | null>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  // Action buttons are built for the row under the pointer or holding the focus only: rows mount by the
  // dozen while the list scrolls, and each button carries a tooltip.
  const [armedKey, setArmedKey] = useState<string | null>(null);

  const container = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const view = useRowWindow(container, rows.length, ROW_HEIGHT, OVERSCAN);

  // Rows being edited, focused or dragged stay drawn while they scroll out of view. Looked up by key, so
  // the cost is a search for each of them, not a pass over every row.
  const pinned = useMemo(() => {
    const keys = [
      focusKey, renamingId ? `f:${renamingId}` : null, dragged ? `${dragged.kind === 'folder' ? 'f' : 'd'}:${dragged.id}` : null,
      creatingIn !== undefined ? `new:${creatingIn ?? ROOT_KEY}` : null,
    ];
    const out: number[] = [];
    for (const key of keys) {
      if (key === null) continue;
      const at = rows.indexOf(key);
      if (at >= 0) out.push(at);
    }
    return out;
  }, [rows, focusKey, renamingId, dragged, creatingIn]);
  const drawn = useMemo(() => {
    const indexes: number[] = [];
    for (let i = view.start; i < view.end; i++) indexes.push(i);
    for (const i of pinned) if (i < view.start || i >= view.end) indexes.push(i);
    return indexes.sort((a, b) => a - b);
  }, [view.start, view.end, pinned]);

  const facts = (types: readonly string[]): DragFacts => ({
    types, dragged, hasFilesDrop: onFilesDrop !== undefined, hasDropInto: onDropInto !== undefined, disabled: disabledIds,
  });
  const dragOver = (e: DragEvent, target: string | null, key: string) => {
    // Every row answers for itself, so a refused folder never falls through to the root behind it.
    e.stopPropagation();
    const types = Array.from(e.dataTransfer.types);
    if (!acceptsDrop(target, facts(types))) {
      setHover((h) => (h === key ? null : h));
      return;
    }
    e.preventDefault();
    e.dataTransfer.dropEffect = types.includes('Files') ? 'copy' : 'move';
    setHover(key);
  };
  const dragLeave = (e: DragEvent, key: string) => {
    if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
    setHover((h) => (h === key ? null : h));
  };
  const drop = (e: DragEvent, target: string | null) => {
    e.stopPropagation();
    e.preventDefault();
    const types = Array.from(e.dataTransfer.types);
    const accepted = acceptsDrop(target, facts(types));
    setHover(null);
    setDragged(null);
    if (!accepted) return;
    if (types.includes('Files')) {
      onFilesDrop?.(target, e);
      return;
    }
    const payload = parsePayload(e.dataTransfer.getData(TREE_DRAG_TYPE));
    if (payload) onDropInto?.(target, payload);
  };

  // The shell reports drops from the operating system with a window position instead of DOM events:
  // find the drop target under that point, as the web drag events would have.
  const nativeTarget = (payload: unknown): { key: string; target: string | null } | null => {
    const point = nativeDropPoint(payload);
    const el = point ? document.elementFromPoint(point.x, point.y)?.closest<HTMLElement>('[data-drop-key]') : null;
    if (!el || !container.current?.contains(el)) return null;
    const folder = el.dataset.dropFolder;
    return { key: el.dataset.dropKey ?? '', target: folder ? folder : null };
  };
  useNativeDrop({
    over: (payload) => setHover(nativeTarget(payload)?.key ?? null),
    leave: () => setHover(null),
    drop: (payload) => {
      setHover(null);
      const hit = nativeTarget(payload);
      if (hit) onNativeDrop?.(hit.target, payload);
    },
  }, onNativeDrop !== undefined);

  const isDisabled = useCallback((id: string) => {
    if (disabledIds.has(id)) return true;
    return dragged?.kind === 'folder' && dragged.subtree !== undefined && dragged.subtree.has(id);
  }, [disabledIds, dragged]);

  // A file that cannot be opened may still have actions (download, move, delete): its row must be
  // reachable by keyboard for them to be.
  const fileFocusable = (file: TreeFile) => file.onActivate !== undefined || fileActions !== undefined;
  const focusable = (row: FlatRow) =>
    row.kind === 'root' || (row.kind === 'folder' && !isDisabled(row.folder.id)) || (row.kind === 'file' && fileFocusable(row.file));

  // Keyboard moves between rows that may not be drawn yet: scroll there, then focus once drawn.
  const pendingFocus = useRef<string | null>(null);
  const focusRow = (index: number) => {
    const row = rows.at(index);
    if (!row) return;
    pendingFocus.current = row.key;
    setFocusKey(row.key);
    view.scrollToIndex(index);
  };
  useEffect(() => {
    const key = pendingFocus.current;
    if (!key) return;
    const el = Array.from(list.current?.querySelectorAll<HTMLElement>('[data-row-key]') ?? []).find((r) => r.dataset.rowKey === key);
    if (el) {
      pendingFocus.current = null;
      el.focus();
    }
  });

  const activate = (row: FlatRow) => {
    if (row.kind === 'root') {
      if (selection) onSelect(null);
      else onToggle(ROOT_KEY);
    } else if (row.kind === 'folder') {
      if (isDisabled(row.folder.id)) return;
      if (selection) onSelect(row.folder.id);
      else onToggle(row.folder.id);
    } else if (row.kind === 'file') {
      row.file.onActivate?.();
    }
  };

  const onRowKey = (e: KeyboardEvent<HTMLDivElement>, key: string) => {
    if (e.target !== e.currentTarget) return; // keys of action buttons and the editor stay theirs
    const index = rows.indexOf(key);
    const row = rows.at(index);
    if (!row) return;
    const step = (from: number, by: number) => {
      for (let i = from + by; i >= 0 && i < rows.length; i += by) if (focusable(rows.at(i)!)) return i;
      return -1;
    };
    const open = row.kind === 'root' || row.kind === 'folder' ? row.open : false;
    const id = row.kind === 'root' ? ROOT_KEY : row.kind === 'folder' ? row.folder.id : null;
    let next = -1;
    switch (e.key) {
      case 'Enter':
      case ' ':
        e.preventDefault();
        activate(row);
        return;
      case 'ArrowDown': next = step(index, 1); break;
      case 'ArrowUp': next = step(index, -1); break;
      case 'Home': next = step(-1, 1); break;
      case 'End': next = step(rows.length, -1); break;
      case 'ArrowRight':
        if (id && !open) { e.preventDefault(); onToggle(id); return; }
        if (id) next = step(index, 1);
        break;
      case 'ArrowLeft':
        if (id && open) { e.preventDefault(); onToggle(id); return; }
        for (let i = index - 1; i >= 0; i--) {
          const above = rows.at(i)!;
          if (above.depth < row.depth && (above.kind === 'folder' || above.kind === 'root')) { next = i; break; }
        }
        break;
      default:
        return;
    }
    e.preventDefault();
    if (next >= 0) focusRow(next);
  };

  const startDrag = (e: DragEvent, payload: TreeDragPayload, parentId: string | null) => {
    e.dataTransfer.setData(TREE_DRAG_TYPE, JSON.stringify(payload));
    e.dataTransfer.setData('text/plain', payload.id);
    e.dataTransfer.effectAllowed = 'move';
    setDragged({ ...payload, parentId, subtree: payload.kind === 'folder' ? subtreeOf(payload.id, children) : undefined });
  };
  const endDrag = () => {
    setDragged(null);
    setHover(null);
  };

  // Rows get one handler object for the tree's life, which calls this render's functions: a row that
  // shows the same thing as before is not drawn again because the tree around it was.
  const current = useRef({ activate, onRowKey, onToggle, startDrag, endDrag, dragOver, dragLeave, drop });
  useLayoutEffect(() => {
    current.current = { activate, onRowKey, onToggle, startDrag, endDrag, dragOver, dragLeave, drop };
  });
  const handlers = useMemo<RowHandlers>(() => ({
    activate: (row) => current.current.activate(row),
    keyDown: (e, key) => current.current.onRowKey(e, key),
    toggle: (id) => current.current.onToggle(id),
    focus: (e: FocusEvent, key) => {
      if (e.target === e.currentTarget) setFocusKey(key);
      setArmedKey(key);
    },
    arm: (key) => setArmedKey(key),
    startDrag: (e, payload, parentId) => current.current.startDrag(e, payload, parentId),
    endDrag: () => current.current.endDrag(),
    dragOver: (e, target, key) => current.current.dragOver(e, target, key),
    dragLeave: (e, key) => current.current.dragLeave(e, key),
    drop: (e, target) => current.current.drop(e, target),
  }), []);

  const editor = (key: string) => (
    <InlineEditor
      key={key}
      value={props.editValue ?? ''}
      placeholder={props.editPlaceholder}
      label={props.editLabel ?? props.editPlaceholder}
      busy={props.editBusy}
      onChange={(v) => props.onEditChange?.(v)}
      onSubmit={() => props.onEditSubmit?.()}
      onCancel={() => props.onEditCancel?.()}
    />
  );

  const dropTargets = Boolean(draggable || onFilesDrop || onNativeDrop);
  const drawRow = (row: FlatRow): ReactNode => {
    const armed = armedKey === row.key;
    switch (row.kind) {
      case 'loading':
        return <TreeRow row={row} on={handlers} />;
      case 'input':
        return <TreeRow row={row} on={handlers} editor={editor(row.key)} />;
      case 'root':
        return (
          <TreeRow row={row} on={handlers} selected={selection ? selectedId === null : undefined} dropping={hover === 'root'}
            dropTarget={dropTargets} rootLabel={rootLabel} />
        );
      case 'folder': {
        const { folder } = row;
        const renaming = renamingId === folder.id;
        return (
          <TreeRow
            row={row} on={handlers} selected={selection ? selectedId === folder.id : undefined} disabled={isDisabled(folder.id)}
            renaming={renaming} dropping={hover === row.key} dragging={dragged?.id === folder.id} draggable={draggable}
            dropTarget={dropTargets} editor={renaming ? editor(`rename:${folder.id}`) : undefined}
            actions={armed && folderActions ? folderActions(folder) : undefined}
          />
        );
      }
      case 'file':
        return (
          <TreeRow
            row={row} on={handlers} focusable={fileFocusable(row.file)} dragging={dragged?.id === row.file.id} draggable={draggable}
            actions={armed && fileActions ? fileActions(row.file) : undefined}
          />
        );
    }
  };

  // Without a root row, the tree itself is the root's drop target (drops on files and empty space land there).
  const containerTarget = !showRoot && dropTargets ? {
    'data-drop-key': ROOT_KEY,
    'data-drop-folder': '',
    onDragOver: (e: DragEvent) => dragOver(e, null, ROOT_KEY),
    onDragLeave: (e: DragEvent) => dragLeave(e, ROOT_KEY),
    onDrop: (e: DragEvent) => drop(e, null),
  } : {};

  // A tree must hold tree items: while the empty state stands in for them, the box is a labelled group.
  const showEmpty = rows.length === 0 && empty;
  return (
    <div
      ref={container}
      role={showEmpty ? 'group' : 'tree'}
      aria-label={ariaLabel}
      aria-multiselectable={showEmpty ? undefined : false}
      className={cx('tree', compact && 'tree--compact', frameless && 'tree--frameless', hover === ROOT_KEY && 'tree--drop', className)}
      {...containerTarget}
    >
      {showEmpty ? (
        empty
      ) : (
        <div ref={list} className="tree__track" style={{ height: rows.length * ROW_HEIGHT }}>
          {drawn.map((i) => {
            const row = rows.at(i)!;
            return (
              <div key={row.key} className="tree__slot" style={{ transform: `translateY(${i * ROW_HEIGHT}px)` }}>
                {drawRow(row)}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
