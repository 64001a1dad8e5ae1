import { compareNames } from './order';
import { ROOT_KEY, type FlatRow, type TreeFile, type TreeFolder } from './types';

// Sorted copies of file lists, kept while the owner hands in the same list (a toggle elsewhere re-sorts nothing).
const sortedFiles = new WeakMap<readonly TreeFile[], TreeFile[]>();

function sorted(files: readonly TreeFile[]): TreeFile[] {
  let out = sortedFiles.get(files);
  if (!out) {
    out = [...files].sort((a, b) => compareNames(a.name, b.name));
    sortedFiles.set(files, out);
  }
  return out;
}

// The file rows of a list at a depth, kept with the list: flattening copies them instead of making them.
const fileRowsAt = new WeakMap<readonly TreeFile[], Map<number, FlatRow[]>>();

function fileRows(files: readonly TreeFile[], depth: number): FlatRow[] {
  let byDepth = fileRowsAt.get(files);
  if (!byDepth) fileRowsAt.set(files, (byDepth = new Map()));
  let out = byDepth.get(depth);
  if (!out) {
    out = sorted(files).map((file) => ({ kind: 'file', key: `d:${file.id}`, depth, file }));
    byDepth.set(depth, out);
  }
  return out;
}

export interface FlattenInput {
  children: Map<string, TreeFolder[]>;
  expanded: ReadonlySet<string>;
  /** undefined: not creating; null: creating at the root; else the parent folder id. */
  creatingIn?: string | null;
  showRoot?: boolean;
  foldersOnly?: boolean;
  filesOf?: (folderId: string | null) => readonly TreeFile[] | undefined;
  isLoading?: (folderId: string | null) => boolean;
}

/**
 * The visible rows in order, as pieces: single rows, and the kept rows of whole file lists. Opening or
 * closing a folder makes as many pieces as there are folders and lists shown, whatever the number of
 * files: the rows of a list are never copied, so a toggle in a tree of many files allocates little.
 */
export class FlatRows {
  private readonly pieces: Array<FlatRow | readonly FlatRow[]> = [];
  private readonly starts: number[] = [];
  length = 0;

  /** @internal */
  add(piece: FlatRow | readonly FlatRow[]) {
    const size = isSegment(piece) ? piece.length : 1;
    if (size === 0) return;
    this.pieces.push(piece);
    this.starts.push(this.length);
    this.length += size;
  }

  at(index: number): FlatRow | undefined {
    if (index < 0 || index >= this.length) return undefined;
    let lo = 0;
    let hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= index) lo = mid;
      else hi = mid - 1;
    }
    const piece = this.pieces[lo];
    return isSegment(piece) ? piece[index - this.starts[lo]] : piece;
  }

  /** The position of the row with this key, or -1. */
  indexOf(key: string): number {
    // Kept lists hold file rows only: a folder's key is looked for among the single rows.
    const fileKey = key.startsWith('d:');
    for (let p = 0; p < this.pieces.length; p++) {
      const piece = this.pieces[p];
      const at = isSegment(piece) ? (fileKey ? positionsIn(piece).get(key) : undefined) : piece.key === key ? 0 : undefined;
      if (at !== undefined) return this.starts[p] + at;
    }
    return -1;
  }

  toArray(): FlatRow[] {
    return this.pieces.flatMap((piece) => (isSegment(piece) ? [...piece] : [piece]));
  }
}

function isSegment(piece: FlatRow | readonly FlatRow[]): piece is readonly FlatRow[] {
  return Array.isArray(piece);
}

// Where each row of a kept list sits in it, by key; made when a key is first looked for there.
const positions = new WeakMap<readonly FlatRow[], Map<string, number>>();

function positionsIn(segment: readonly FlatRow[]): Map<string, number> {
  let map = positions.get(segment);
  if (!map) positions.set(segment, (map = new Map(segment.map((row, i) => [row.key, i]))));
  return map;
}

/** The visible rows in order: within a folder its subfolders, then the new-folder editor, then its files. */
export function flattenTree(input: FlattenInput): FlatRow[] {
  return flattenRows(input).toArray();
}

/** `flattenTree` as pieces, for drawing. */
export function flattenRows(input: FlattenInput): FlatRows {
  const { children, expanded, creatingIn, showRoot, foldersOnly, filesOf, isLoading } = input;
  const rows = new FlatRows();
  const visiting = new Set<string>();

  const visit = (parent: string | null, depth: number) => {
    const key = parent ?? ROOT_KEY;
    if (visiting.has(key)) return; // parent links that loop are drawn once
    visiting.add(key);
    for (const folder of children.get(key) ?? []) {
      const open = expanded.has(folder.id);
      rows.add({ kind: 'folder', key: `f:${folder.id}`, depth, folder, open });
      if (open) visit(folder.id, depth + 1);
    }
    if (creatingIn !== undefined && creatingIn === parent) rows.add({ kind: 'input', key: `new:${key}`, depth, parentId: parent });
    if (foldersOnly) return;
    const files = filesOf?.(parent);
    if (files === undefined) {
      if (isLoading?.(parent)) rows.add({ kind: 'loading', key: `l:${key}`, depth });
      return;
    }
    rows.add(fileRows(files, depth));
  };

  if (showRoot) {
    const open = expanded.has(ROOT_KEY);
    rows.add({ kind: 'root', key: 'root', depth: 0, open });
    if (open) visit(null, 1);
  } else {
    visit(null, 0);
  }
  return rows;
}
