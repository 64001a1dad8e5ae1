// The folder tree shared by knowledge bases and projects, with its move and delete dialogs.
import './tree.css';

export { FolderTree, ROW_HEIGHT, type FolderTreeProps } from './FolderTree';
export { TreeSkeleton } from './TreeSkeleton';
export { MoveDialog, type MoveDialogProps } from './MoveDialog';
export { FolderDeleteDialog, type FolderDeleteDialogProps, type FolderDeleteMode } from './FolderDeleteDialog';
export { useTreeExpansion, parseExpanded, TREE_STORAGE_PREFIX, type TreeExpansion } from './expansion';
export { childrenMap, compareNames, subtreeOf } from './order';
export { flattenTree } from './flatten';
export { acceptsDrop, parsePayload } from './drag';
export { ROOT_KEY, TREE_DRAG_TYPE, type FlatRow, type TreeDragPayload, type TreeFile, type TreeFolder } from './types';
export { useTreeListing, type ListedFolder, type ListedItem, type TreeListing, type TreeListingOptions } from './useTreeListing';
export {
  TreeEditDialogs, useTreeEditor, type TreeEditDialogsProps, type TreeEditor, type TreeEditorOptions, type TreeEditorTexts,
  type TreeMoveTarget, type TreeTranslate,
} from './useTreeEditor';
