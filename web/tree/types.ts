import type { ReactNode } from 'react';

/** Stands for the root where a key is needed; callbacks receive null for it. */
export const ROOT_KEY = '__root__';

/** Private drag data type of rows dragged inside a tree. */
export const TREE_DRAG_TYPE = 'application/x-brivan-tree';

export interface TreeFolder {
  id: string;
  parentId: string | null;
  name: string;
  meta?: ReactNode;
}

export interface TreeFile {
  id: string;
  folderId: string | null;
  name: string;
  title?: string;
  meta?: ReactNode;
  leading?: ReactNode;
  trailing?: ReactNode;
  onActivate?: () => void;
}

export interface TreeDragPayload {
  kind: 'folder' | 'file';
  id: string;
}

export type FlatRow =
  | { kind: 'root'; key: 'root'; depth: 0; open: boolean }
  | { kind: 'folder'; key: string; depth: number; folder: TreeFolder; open: boolean }
  | { kind: 'file'; key: string; depth: number; file: TreeFile }
  | { kind: 'input'; key: string; depth: number; parentId: string | null }
  | { kind: 'loading'; key: string; depth: number };
