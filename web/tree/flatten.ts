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

/** The visible rows in order: within a folder its subfolders, then the new-folder editor, then its files. */
export function flattenTree(input: FlattenInput): FlatRow[] {
  const { children, expanded, creatingIn, showRoot, foldersOnly, filesOf, isLoading } = input;
  const rows: FlatRow[] = [];
  const visiting = new Set<string>();

  const visit = (parent: string | null, depth: number) => {
    const key = parent ?? ROOT_KEY;
    if (visiting.has(key)) return; // parent links that loop are drawn once
    visiting.add(key);
    for (const folder of children.get(key) ?? []) {
      const open = expanded.has(folder.id);
      rows.push({ kind: 'folder', key: `f:${folder.id}`, depth, folder, open });
      if (open) visit(folder.id, depth + 1);
    }
    if (creatingIn !== undefined && creatingIn === parent) rows.push({ kind: 'input', key: `new:${key}`, depth, parentId: parent });
    if (foldersOnly) return;
    const files = filesOf?.(parent);
    if (files === undefined) {
      if (isLoading?.(parent)) rows.push({ kind: 'loading', key: `l:${key}`, depth });
      return;
    }
    for (const row of fileRows(files, depth)) rows.push(row);
  };

  if (showRoot) {
    const open = expanded.has(ROOT_KEY);
    rows.push({ kind: 'root', key: 'root', depth: 0, open });
    if (open) visit(null, 1);
  } else {
    visit(null, 0);
  }
  return rows;
}
