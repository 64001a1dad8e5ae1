import {
  useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState,
  type DragEvent, type FocusEvent, type KeyboardEvent, type ReactNode,
} from 'react';
import { useVirtualizer, type Virtualizer } from '@tanstack/react-virtual';
import { ChevronRight, File as FileIcon, Folder, FolderOpen } from 'lucide-react';
import { nativeDropPoint, useNativeDrop } from '@/bridge';
import { Skeleton, cx } from '@/frame/ui';
import { acceptsDrop, parsePayload, type DragFacts } from './drag';
import { flattenTree } from './flatten';
import { childrenMap, subtreeOf } from './order';
import { offsetInto, scrollParentOf } from './scrollParent';
import { InlineEditor } from './InlineEditor';
import { ROOT_KEY, TREE_DRAG_TYPE, type FlatRow, type TreeDragPayload, type TreeFile, type TreeFolder } from './types';

export const ROW_HEIGHT = 28;
const INDENT = 16;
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
    () => flattenTree({ children, expanded, creatingIn, showRoot, foldersOnly, filesOf, isLoading }),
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
  const scroller = useRef<HTMLElement | null>(null);
  const [ready, setReady] = useState(false);
  useLayoutEffect(() => {
    scroller.current = scrollParentOf(container.current);
    setReady(true);
  }, []);

  // Rows being edited, focused or dragged stay mounted while they scroll out of view.
  const pinned = useMemo(() => {
    const keys = new Set<string>();
    if (focusKey) keys.add(focusKey);
    if (renamingId) keys.add(`f:${renamingId}`);
    if (dragged) keys.add(`${dragged.kind === 'folder' ? 'f' : 'd'}:${dragged.id}`);
    const out: number[] = [];
    rows.forEach((row, i) => { if (keys.has(row.key) || row.kind === 'input') out.push(i); });
    return out;
  }, [rows, focusKey, renamingId, dragged]);

  const virtualizer = useVirtualizer<HTMLElement, HTMLDivElement>({
    count: rows.length,
    getScrollElement: () => (ready ? scroller.current : null),
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (i) => rows[i].key,
    overscan: OVERSCAN,
    rangeExtractor: (range) => {
      const indexes = new Set<number>();
      for (let i = Math.max(0, range.startIndex - range.overscan); i <= Math.min(range.count - 1, range.endIndex + range.overscan); i++) {
        indexes.add(i);
      }
      for (const i of pinned) indexes.add(i);
      return [...indexes].sort((a, b) => a - b);
    },
    observeElementRect: (instance, cb) => observeViewport(instance, cb),
    observeElementOffset: (instance, cb) => observeOffset(instance, container.current, cb),
  });

  const facts = (types: readonly string[]): DragFacts => ({
    types, dragged, hasFilesDrop: onFilesDrop !== undefined, hasDropInto: onDropInto !== undefined, disabled: disabledIds,
  });
  const dropHandlers = (target: string | null, key: string) => ({
    'data-drop-key': key,
    'data-drop-folder': target ?? '',
    onDragOver: (e: DragEvent) => {
      // Every row answers for itself, so a refused folder never falls through to the root behind it.
      e.stopPropagation();
      const types = Array.from(e.dataTransfer.types);
      if (!acceptsDrop(target, facts(types))) {
        if (hover === key) setHover(null);
        return;
      }
      e.preventDefault();
      e.dataTransfer.dropEffect = types.includes('Files') ? 'copy' : 'move';
      if (hover !== key) setHover(key);
    },
    onDragLeave: (e: DragEvent) => {
      if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
      if (hover === key) setHover(null);
    },
    onDrop: (e: DragEvent) => {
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
    },
  });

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
    const row = rows[index];
    if (!row) return;
    pendingFocus.current = row.key;
    setFocusKey(row.key);
    virtualizer.scrollToIndex(index, { align: 'auto' });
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

  const onRowKey = (e: KeyboardEvent<HTMLDivElement>, index: number) => {
    if (e.target !== e.currentTarget) return; // keys of action buttons and the editor stay theirs
    const row = rows[index];
    const step = (from: number, by: number) => {
      for (let i = from + by; i >= 0 && i < rows.length; i += by) if (focusable(rows[i])) return i;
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
          if (rows[i].depth < row.depth && (rows[i].kind === 'folder' || rows[i].kind === 'root')) { next = i; break; }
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

  const drawRow = (row: FlatRow, index: number): ReactNode => {
    const indent = { paddingLeft: row.depth * INDENT + 4 };
    const common = {
      'data-row-key': row.key,
      'aria-level': row.depth + 1,
      onFocus: (e: FocusEvent) => {
        if (e.target === e.currentTarget) setFocusKey(row.key);
        setArmedKey(row.key);
      },
      onPointerEnter: () => setArmedKey(row.key),
    };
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
            {editor(row.key)}
          </div>
        );
      case 'root': {
        const target = dropTargets(null, 'root');
        return (
          <div
            {...common}
            {...target}
            role="treeitem"
            aria-expanded={row.open}
            aria-selected={selection ? selectedId === null : undefined}
            tabIndex={0}
            className={cx('tree-row tree-row--folder', selection && selectedId === null && 'tree-row--selected', hover === 'root' && 'tree-row--drop')}
            style={indent}
            onClick={() => activate(row)}
            onKeyDown={(e) => onRowKey(e, index)}
          >
            <Chevron open={row.open} onToggle={() => onToggle(ROOT_KEY)} />
            {row.open ? <FolderOpen size={14} className="tree-row__icon" aria-hidden="true" /> : <Folder size={14} className="tree-row__icon" aria-hidden="true" />}
            <span className="tree-row__name">{rootLabel}</span>
          </div>
        );
      }
      case 'folder': {
        const { folder } = row;
        const disabled = isDisabled(folder.id);
        const renaming = renamingId === folder.id;
        const target = dropTargets(folder.id, row.key);
        return (
          <div
            {...common}
            {...target}
            role="treeitem"
            aria-expanded={row.open}
            aria-selected={selection ? selectedId === folder.id : undefined}
            aria-disabled={disabled || undefined}
            tabIndex={disabled || renaming ? undefined : 0}
            className={cx(
              'tree-row tree-row--folder', disabled && 'tree-row--disabled', selection && selectedId === folder.id && 'tree-row--selected',
              hover === row.key && 'tree-row--drop', dragged?.id === folder.id && 'tree-row--dragging',
            )}
            style={indent}
            draggable={draggable && !renaming && !disabled ? true : undefined}
            onDragStart={draggable && !renaming ? (e) => startDrag(e, { kind: 'folder', id: folder.id }, folder.parentId) : undefined}
            onDragEnd={endDrag}
            onClick={() => { if (!renaming) activate(row); }}
            onKeyDown={(e) => onRowKey(e, index)}
          >
            <Chevron open={row.open} onToggle={() => onToggle(folder.id)} />
            {row.open ? <FolderOpen size={14} className="tree-row__icon" aria-hidden="true" /> : <Folder size={14} className="tree-row__icon" aria-hidden="true" />}
            {renaming ? editor(`rename:${folder.id}`) : <span className="tree-row__name" title={folder.name}>{folder.name}</span>}
            {!renaming && folder.meta != null && <span className="tree-row__count">{folder.meta}</span>}
            {!renaming && folderActions && armedKey === row.key && <RowActions>{folderActions(folder)}</RowActions>}
          </div>
        );
      }
      case 'file': {
        const { file } = row;
        const activatable = file.onActivate !== undefined;
        return (
          <div
            {...common}
            role="treeitem"
            tabIndex={fileFocusable(file) ? 0 : undefined}
            className={cx('tree-row tree-row--file', activatable && 'tree-row--activatable', dragged?.id === file.id && 'tree-row--dragging')}
            style={indent}
            draggable={draggable || undefined}
            onDragStart={draggable ? (e) => startDrag(e, { kind: 'file', id: file.id }, file.folderId) : undefined}
            onDragEnd={endDrag}
            onClick={() => file.onActivate?.()}
            onKeyDown={(e) => onRowKey(e, index)}
          >
            <span className="tree-row__chevron" aria-hidden="true" />
            <FileIcon size={14} className="tree-row__icon tree-row__icon--file" aria-hidden="true" />
            {file.leading}
            <span className="tree-row__name" title={file.title ?? file.name}>{file.name}</span>
            {file.meta != null && <span className="tree-row__meta ui-mono">{file.meta}</span>}
            {file.trailing}
            {fileActions && armedKey === row.key && <RowActions>{fileActions(file)}</RowActions>}
          </div>
        );
      }
    }
  };

  function dropTargets(target: string | null, key: string) {
    return draggable || onFilesDrop || onNativeDrop ? dropHandlers(target, key) : {};
  }

  // Without a root row, the tree itself is the root's drop target (drops on files and empty space land there).
  const containerTarget = !showRoot && (draggable || onFilesDrop || onNativeDrop) ? dropHandlers(null, ROOT_KEY) : {};
  const items = virtualizer.getVirtualItems();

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
        <div ref={list} className="tree__track" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((v) => (
            <div key={v.key} className="tree__slot" style={{ transform: `translateY(${v.start}px)` }}>
              {drawRow(rows[v.index], v.index)}
            </div>
          ))}
        </div>
      )}
    </div>
  );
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

/** The scroller's visible height; a scroller not laid out yet counts as the window's height. */
function observeViewport(instance: Virtualizer<HTMLElement, HTMLDivElement>, cb: (rect: { width: number; height: number }) => void) {
  const el = instance.scrollElement;
  if (!el) return;
  const isPage = el === document.scrollingElement;
  const measure = () => {
    const height = isPage ? window.innerHeight : el.clientHeight;
    cb({ width: el.clientWidth, height: height > 0 ? height : window.innerHeight });
  };
  measure();
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
  observer?.observe(el);
  window.addEventListener('resize', measure);
  return () => {
    observer?.disconnect();
    window.removeEventListener('resize', measure);
  };
}

/**
 * The list may sit below other content in its scroller (a search form above the tree): its own offset is
 * how far the scroller's view has passed the list's top. Content above that grows or shrinks changes it too.
 */
function observeOffset(
  instance: Virtualizer<HTMLElement, HTMLDivElement>,
  listEl: HTMLElement | null,
  cb: (offset: number, isScrolling: boolean) => void,
) {
  const el = instance.scrollElement;
  if (!el || !listEl) return;
  const target: HTMLElement | Window = el === document.scrollingElement ? window : el;
  let idle: number | undefined;
  const report = (scrolling: boolean) => {
    cb(offsetInto(listEl, el), scrolling);
    window.clearTimeout(idle);
    if (scrolling) idle = window.setTimeout(() => cb(offsetInto(listEl, el), false), 150);
  };
  const onScroll = () => report(true);
  report(false);
  target.addEventListener('scroll', onScroll, { passive: true });
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => report(false));
  if (observer) for (const child of Array.from(el.children)) observer.observe(child);
  return () => {
    window.clearTimeout(idle);
    target.removeEventListener('scroll', onScroll);
    observer?.disconnect();
  };
}
