import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { FolderInput, FolderPlus, Pencil, Trash2 } from 'lucide-react';
import { errorText } from '@/api';
import { Button, Dialog, IconButton, notify } from '@/frame/ui';
import { pickFiles, pickFolder, useUploadRunner, type UploadItem, type UploadRunnerOptions } from '@/upload';
import { FolderDeleteDialog, type FolderDeleteMode } from './FolderDeleteDialog';
import { MoveDialog } from './MoveDialog';
import { childrenMap, subtreeOf } from './order';
import type { ListedFolder, ListedItem, TreeListing } from './useTreeListing';
import type { TreeDragPayload, TreeFolder } from './types';

/** What a move carries: the item, where it is now (null: the root) and its name for the dialog. */
export interface TreeMoveTarget { kind: 'folder' | 'file'; id: string; parentId: string | null; name: string }

type Edit = { mode: 'create'; parent: string | null } | { mode: 'rename'; folderId: string } | null;

/**
 * The feature namespace's translate function. Knowledge and projects share the keys of their trees:
 * `tree.*` (row actions, editor, root, label), `folder.*`, `move.*` and `folderDelete.*`.
 */
export type TreeTranslate = (key: string, options?: Record<string, unknown>) => string;

/** The texts that differ between the owners of a tree. */
export interface TreeEditorTexts {
  itemDeleted: string;
  /** Title of a failed item deletion; without one the error text itself is the title. */
  itemDeleteFailed?: string;
}

/** Counts of a folder deletion answer: `deleted_*` for "cascade", `moved_*` for "reparent". */
type FolderDeleteCounts = Partial<Record<string, number>>;

export interface TreeEditorOptions<F extends ListedFolder, I extends ListedItem, R> {
  listing: TreeListing<F, I>;
  /** Invalidates what a change touched and waits for it. */
  refresh: () => Promise<unknown>;
  createFolder: (name: string, parent: string | null) => Promise<unknown>;
  renameFolder: (folderId: string, name: string) => Promise<unknown>;
  deleteFolder: (folderId: string, mode: FolderDeleteMode) => Promise<R>;
  deleteItem: (itemId: string) => Promise<unknown>;
  /** Moves with the optimistic cache update of the owner; throws (cache restored) when refused. */
  move: (item: TreeMoveTarget, target: string | null) => Promise<unknown>;
  upload: Pick<UploadRunnerOptions, 'texts' | 'loadLimits' | 'upload'>;
  t: TreeTranslate;
  texts: TreeEditorTexts;
  /** What the owner calls its items in a folder deletion answer ("documents", "files"). */
  itemsName: string;
}

/**
 * Everything that edits a folder tree of a knowledge base or a project: the inline folder editor, moves by
 * drag or dialog, folder and item deletion, and uploads of files, folders and drops.
 */
export function useTreeEditor<F extends ListedFolder, I extends ListedItem, R>(o: TreeEditorOptions<F, I, R>) {
  const { listing, refresh, texts, t } = o;
  const { expansion, folderById, items, treeFolders } = listing;

  const [edit, setEdit] = useState<Edit>(null);
  const [editText, setEditText] = useState('');
  const [editBusy, setEditBusy] = useState(false);
  const [moveTarget, setMoveTarget] = useState<TreeMoveTarget | null>(null);
  const [moving, setMoving] = useState(false);
  const [folderDelete, setFolderDelete] = useState<F | null>(null);
  const [deleteMode, setDeleteMode] = useState<FolderDeleteMode>('cascade');
  const [deletingFolder, setDeletingFolder] = useState(false);
  const [itemDelete, setItemDelete] = useState<I | null>(null);
  const [deletingItem, setDeletingItem] = useState(false);

  const runner = useUploadRunner({ ...o.upload, refresh, expand: expansion.expand });

  const startCreate = (parent: string | null) => {
    setEdit({ mode: 'create', parent });
    setEditText('');
    if (parent !== null) expansion.expand(parent);
  };
  const startRename = (folder: F) => {
    setEdit({ mode: 'rename', folderId: folder.id });
    setEditText(folder.name);
  };
  const endEdit = () => {
    setEdit(null);
    setEditText('');
  };
  const submitEdit = async () => {
    if (!edit || editBusy) return;
    const name = editText.trim();
    if (name === '') {
      endEdit();
      return;
    }
    setEditBusy(true);
    try {
      if (edit.mode === 'rename') await o.renameFolder(edit.folderId, name);
      else await o.createFolder(name, edit.parent);
      endEdit();
      await refresh();
      notify.success(t(edit.mode === 'rename' ? 'folder.renamed' : 'folder.created'));
    } catch (error) {
      notify.error(t(edit.mode === 'rename' ? 'folder.renameFailed' : 'folder.createFailed'), { description: errorText(error) });
    } finally {
      setEditBusy(false);
    }
  };

  const describe = (payload: TreeDragPayload): TreeMoveTarget | null => {
    if (payload.kind === 'folder') {
      const folder = folderById.get(payload.id);
      return folder ? { kind: 'folder', id: folder.id, parentId: folder.parent_id, name: folder.name } : null;
    }
    const item = items.byId.get(payload.id);
    return item ? { kind: 'file', id: item.id, parentId: item.folder_id ?? null, name: item.filename } : null;
  };
  const runMove = async (item: TreeMoveTarget, target: string | null, fromDialog: boolean) => {
    if (fromDialog) setMoving(true);
    try {
      await o.move(item, target);
      if (fromDialog) setMoveTarget(null);
      notify.success(t('move.done'));
    } catch (error) {
      notify.error(t('move.failed'), { description: errorText(error) });
    } finally {
      if (fromDialog) setMoving(false);
    }
  };
  const onDropInto = (target: string | null, payload: TreeDragPayload) => {
    const item = describe(payload);
    if (item) void runMove(item, target, false);
  };
  const moveFolder = (folder: F) => setMoveTarget({ kind: 'folder', id: folder.id, parentId: folder.parent_id, name: folder.name });
  const moveItem = (item: I) => setMoveTarget({ kind: 'file', id: item.id, parentId: item.folder_id ?? null, name: item.filename });

  const askFolderDelete = (folder: F) => {
    setDeleteMode('cascade');
    setFolderDelete(folder);
  };
  const confirmFolderDelete = async () => {
    if (!folderDelete) return;
    setDeletingFolder(true);
    try {
      const result = await o.deleteFolder(folderDelete.id, deleteMode);
      setFolderDelete(null);
      await refresh();
      notify.success(folderDeletedText(result as FolderDeleteCounts, deleteMode, o.itemsName, t));
    } catch (error) {
      notify.error(t('folderDelete.failed'), { description: errorText(error) });
    } finally {
      setDeletingFolder(false);
    }
  };
  const confirmItemDelete = async () => {
    if (!itemDelete) return;
    setDeletingItem(true);
    try {
      await o.deleteItem(itemDelete.id);
      setItemDelete(null);
      await refresh();
      notify.success(texts.itemDeleted);
    } catch (error) {
      if (texts.itemDeleteFailed) notify.error(texts.itemDeleteFailed, { description: errorText(error) });
      else notify.error(errorText(error));
    } finally {
      setDeletingItem(false);
    }
  };

  const moveDisabled = useMemo(
    () => (moveTarget?.kind === 'folder' ? subtreeOf(moveTarget.id, childrenMap(treeFolders)) : new Set<string>()),
    [moveTarget, treeFolders],
  );
  const { start } = runner;
  const startUpload = useCallback((pick: () => Promise<UploadItem[]>) => {
    void pick().then((picked) => start(picked, null));
  }, [start]);

  /** The row actions of a folder: new subfolder, rename, move, delete. */
  const folderActions = (row: TreeFolder): ReactNode => {
    const folder = folderById.get(row.id);
    if (!folder) return null;
    const name = { name: folder.name };
    return (
      <>
        <IconButton size="sm" label={t('tree.newSubfolder', name)} icon={<FolderPlus size={13} />} onClick={() => startCreate(folder.id)} />
        <IconButton size="sm" label={t('tree.rename', name)} icon={<Pencil size={13} />} onClick={() => startRename(folder)} />
        <IconButton size="sm" label={t('tree.moveTo', name)} icon={<FolderInput size={13} />} onClick={() => moveFolder(folder)} />
        <IconButton size="sm" variant="danger" label={t('tree.deleteFolder', name)} icon={<Trash2 size={13} />}
          onClick={() => askFolderDelete(folder)} />
      </>
    );
  };

  /** The editing props of `FolderTree`, to spread next to the listing's. */
  const treeProps = {
    folderActions,
    draggable: true,
    editPlaceholder: t('tree.folderName'),
    editLabel: t('tree.folderName'),
    renamingId: edit?.mode === 'rename' ? edit.folderId : null,
    creatingIn: edit?.mode === 'create' ? edit.parent : undefined,
    editValue: editText,
    onEditChange: setEditText,
    onEditSubmit: () => void submitEdit(),
    onEditCancel: endEdit,
    editBusy,
    onDropInto,
    onFilesDrop: runner.onFilesDrop,
    onNativeDrop: runner.onNativeDrop,
  };

  return {
    runner, treeProps, t, startCreate, moveItem, setItemDelete,
    uploadFiles: () => startUpload(pickFiles), uploadFolder: () => startUpload(pickFolder),
    dialogs: {
      treeFolders, moveTarget, setMoveTarget, moveDisabled, moving, runMove, folderDelete, setFolderDelete, deleteMode,
      setDeleteMode, deletingFolder, confirmFolderDelete, itemDelete, setItemDelete, deletingItem, confirmItemDelete,
    },
  };
}

export type TreeEditor<F extends ListedFolder, I extends ListedItem> = ReturnType<typeof useTreeEditor<F, I, unknown>>;

export interface TreeEditDialogsProps<F extends ListedFolder, I extends ListedItem> {
  editor: { dialogs: TreeEditor<F, I>['dialogs']; t: TreeTranslate };
  /** Radio group name of the folder deletion. */
  groupName: string;
  /** Documents in a folder and below it, and directly inside it (the two hints of the deletion modes). */
  counts: (folder: F) => { total: number; direct: number };
  texts: {
    cancel: string;
    itemDeleteTitle: (item: I | null) => string;
    itemDeleteDescription: (item: I | null) => string;
    itemDeleteConfirm: string;
  };
}

/** The move dialog, the folder deletion with its mode, and the confirmation of an item deletion. */
export function TreeEditDialogs<F extends ListedFolder, I extends ListedItem>({ editor, groupName, counts, texts }: TreeEditDialogsProps<F, I>) {
  const { dialogs: d, t } = editor;
  const folders: TreeFolder[] = d.treeFolders;
  const folder = d.folderDelete as F | null;
  const count = folder ? counts(folder) : { total: 0, direct: 0 };
  return (
    <>
      <MoveDialog
        open={d.moveTarget !== null}
        onOpenChange={(open) => { if (!open) d.setMoveTarget(null); }}
        folders={folders}
        disabledIds={d.moveDisabled}
        currentParentId={d.moveTarget?.parentId ?? null}
        title={t('move.title')}
        description={t('move.description', { name: d.moveTarget?.name ?? '' })}
        confirmLabel={t('move.confirm')}
        cancelLabel={texts.cancel}
        rootLabel={t('tree.root')}
        loading={d.moving}
        onConfirm={(target) => { if (d.moveTarget) void d.runMove(d.moveTarget, target, true); }}
      />
      <FolderDeleteDialog
        folder={d.folderDelete}
        mode={d.deleteMode}
        onModeChange={d.setDeleteMode}
        loading={d.deletingFolder}
        onOpenChange={(open) => { if (!open) d.setFolderDelete(null); }}
        onConfirm={() => void d.confirmFolderDelete()}
        groupName={groupName}
        texts={{
          title: t('folderDelete.title', { name: folder?.name ?? '' }),
          cascade: t('folderDelete.cascade'),
          cascadeHint: t('folderDelete.cascadeHint', { count: count.total }),
          reparent: t('folderDelete.reparent'),
          reparentHint: t('folderDelete.reparentHint', { count: count.direct }),
          confirm: t('folderDelete.confirm'),
          cancel: texts.cancel,
        }}
      />
      <Dialog
        open={d.itemDelete !== null}
        onClose={() => d.setItemDelete(null)}
        size="sm"
        title={texts.itemDeleteTitle(d.itemDelete as I | null)}
        description={texts.itemDeleteDescription(d.itemDelete as I | null)}
        footer={(
          <>
            <Button onClick={() => d.setItemDelete(null)}>{texts.cancel}</Button>
            <Button variant="danger" loading={d.deletingItem} onClick={() => void d.confirmItemDelete()}>{texts.itemDeleteConfirm}</Button>
          </>
        )}
      />
    </>
  );
}


function folderDeletedText(r: FolderDeleteCounts, mode: FolderDeleteMode, itemsName: string, t: TreeTranslate) {
  return mode === 'cascade'
    ? t('folderDelete.doneCascade', { folders: r.deleted_folders ?? 0, documents: r[`deleted_${itemsName}`] ?? 0 })
    : t('folderDelete.doneReparent', { folders: r.moved_folders ?? 0, documents: r[`moved_${itemsName}`] ?? 0 });
}
