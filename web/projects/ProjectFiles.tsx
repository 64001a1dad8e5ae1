import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useQueries, useQuery, useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { FolderInput, FolderPlus, FolderUp, Pencil, Trash2, Upload } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, Dialog, EmptyState, IconButton, Skeleton, notify } from '@/frame/ui';
import {
  FolderDeleteDialog, FolderTree, MoveDialog, childrenMap, subtreeOf, useTreeExpansion,
  type FolderDeleteMode, type TreeDragPayload, type TreeFile, type TreeFolder,
} from '@/tree';
import { UploadProgress, pickFiles, pickFolder, uploadTextsFrom, useUploadRunner, type UploadItem } from '@/upload';
import { formatBytes } from '@/viewer';
import { projectKeys, projectsApi } from './api';
import { FileStatusDot } from './FileStatusDot';
import { hasPendingFiles, POLL_MS } from './logic';
import { moveItem, refreshProject, type MoveItem } from './moves';
import type { Items, ProjectFile, ProjectFolder, ProjectFolderDeleteResult } from './types';

const LIMITS_FRESH_MS = 5 * 60_000;

type Edit = { mode: 'create'; parent: string | null } | { mode: 'rename'; folderId: string } | null;
interface MoveTarget extends MoveItem { name: string }
type Translate = (k: string, o?: Record<string, unknown>) => string;

/** The project's files in their folders: uploads, folders, moves and deletes, statuses followed until final. */
export function ProjectFiles({ projectId }: { projectId: string }) {
  const { t } = useTranslation('projects');
  const client = useQueryClient();
  const expansion = useTreeExpansion(`project.${projectId}`);

  const foldersQuery = useQuery({
    queryKey: projectKeys.folders(projectId),
    queryFn: ({ signal }) => projectsApi.folders(projectId, signal),
    retry: false,
  });
  const folders = useMemo(() => foldersQuery.data?.items ?? [], [foldersQuery.data]);
  const folderById = useMemo(() => new Map(folders.map((f) => [f.id, f])), [folders]);

  // The root and every expanded folder that still exists load their files; the rest cost nothing.
  const visible = useMemo(
    () => [null, ...[...expansion.expanded].filter((id) => folderById.has(id)).sort()] as Array<string | null>,
    [expansion.expanded, folderById],
  );
  const combine = useCallback((results: UseQueryResult<Items<ProjectFile>>[]) => results.map((r) => ({ data: r.data, pending: r.isPending })), []);
  const lists = useQueries({
    queries: visible.map((folderId) => ({
      queryKey: projectKeys.files(projectId, folderId),
      queryFn: ({ signal }: { signal: AbortSignal }) => projectsApi.files(projectId, folderId, signal),
      refetchInterval: (query: { state: { data?: Items<ProjectFile> } }) => (hasPendingFiles(query.state.data?.items) ? POLL_MS : false),
    })),
    combine,
  });

  const files = useMemo(() => {
    const byFolder = new Map<string, ProjectFile[] | undefined>();
    const byId = new Map<string, ProjectFile>();
    const loading = new Set<string>();
    visible.forEach((folderId, i) => {
      const key = folderId ?? '';
      const items = lists[i]?.data?.items;
      byFolder.set(key, items);
      if (lists[i]?.pending) loading.add(key);
      for (const f of items ?? []) byId.set(f.id, f);
    });
    return { byFolder, byId, loading };
  }, [visible, lists]);

  // Rows of a list are rebuilt only when that list's answer changes, not when another folder opens.
  const rowCache = useRef<{ t: unknown; lists: WeakMap<ProjectFile[], TreeFile[]> } | null>(null);
  const fileRows = useMemo(() => {
    if (rowCache.current?.t !== t) rowCache.current = { t, lists: new WeakMap() };
    const cache = rowCache.current.lists;
    const rows = new Map<string, TreeFile[] | undefined>();
    for (const [key, items] of files.byFolder) {
      if (!items) {
        rows.set(key, undefined);
        continue;
      }
      let built = cache.get(items);
      if (!built) {
        built = items.map(fileRow);
        cache.set(items, built);
      }
      rows.set(key, built);
    }
    return rows;
  }, [files, t]);
  const filesOf = useCallback((folderId: string | null) => fileRows.get(folderId ?? ''), [fileRows]);
  const isLoading = useCallback((folderId: string | null) => files.loading.has(folderId ?? ''), [files]);

  const treeFolders = useMemo<TreeFolder[]>(() => folders.map((f) => ({
    id: f.id, parentId: f.parent_id, name: f.name, meta: f.total_file_count > 0 ? f.total_file_count.toLocaleString() : undefined,
  })), [folders]);

  const [edit, setEdit] = useState<Edit>(null);
  const [editText, setEditText] = useState('');
  const [editBusy, setEditBusy] = useState(false);
  const [moveTarget, setMoveTarget] = useState<MoveTarget | null>(null);
  const [moving, setMoving] = useState(false);
  const [folderDelete, setFolderDelete] = useState<ProjectFolder | null>(null);
  const [deleteMode, setDeleteMode] = useState<FolderDeleteMode>('cascade');
  const [deletingFolder, setDeletingFolder] = useState(false);
  const [fileDelete, setFileDelete] = useState<ProjectFile | null>(null);
  const [deletingFile, setDeletingFile] = useState(false);

  const refresh = useCallback(() => refreshProject(client, projectId), [client, projectId]);
  const texts = useMemo(() => uploadTextsFrom(t), [t]);
  const runner = useUploadRunner({
    texts,
    loadLimits: () => client.fetchQuery({
      queryKey: projectKeys.ingestLimits, queryFn: ({ signal }) => projectsApi.ingestLimits(signal), staleTime: LIMITS_FRESH_MS,
    }),
    upload: (batch, target, signal) => projectsApi.upload(projectId, batch, target, signal),
    refresh,
    expand: expansion.expand,
  });

  const startCreate = (parent: string | null) => {
    setEdit({ mode: 'create', parent });
    setEditText('');
    if (parent !== null) expansion.expand(parent);
  };
  const startRename = (folder: ProjectFolder) => {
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
      if (edit.mode === 'rename') await projectsApi.renameFolder(projectId, edit.folderId, name);
      else await projectsApi.createFolder(projectId, name, edit.parent);
      endEdit();
      await refresh();
      notify.success(t(edit.mode === 'rename' ? 'folder.renamed' : 'folder.created'));
    } catch (error) {
      notify.error(t(edit.mode === 'rename' ? 'folder.renameFailed' : 'folder.createFailed'), { description: errorText(error) });
    } finally {
      setEditBusy(false);
    }
  };

  const describe = (payload: TreeDragPayload): MoveTarget | null => {
    if (payload.kind === 'folder') {
      const folder = folderById.get(payload.id);
      return folder ? { kind: 'folder', id: folder.id, parentId: folder.parent_id, name: folder.name } : null;
    }
    const file = files.byId.get(payload.id);
    return file ? { kind: 'file', id: file.id, parentId: file.folder_id ?? null, name: file.filename } : null;
  };
  const runMove = async (item: MoveTarget, target: string | null, fromDialog: boolean) => {
    if (fromDialog) setMoving(true);
    try {
      await moveItem(client, projectId, item, target);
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

  const confirmFolderDelete = async () => {
    if (!folderDelete) return;
    setDeletingFolder(true);
    try {
      const result = await projectsApi.deleteFolder(projectId, folderDelete.id, deleteMode);
      setFolderDelete(null);
      await refresh();
      notify.success(folderDeleteText(result, deleteMode, t));
    } catch (error) {
      notify.error(t('folderDelete.failed'), { description: errorText(error) });
    } finally {
      setDeletingFolder(false);
    }
  };
  const confirmFileDelete = async () => {
    if (!fileDelete) return;
    setDeletingFile(true);
    try {
      await projectsApi.deleteFile(projectId, fileDelete.id);
      setFileDelete(null);
      await refresh();
      notify.success(t('files.deleted'));
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setDeletingFile(false);
    }
  };

  const fileActions = (row: TreeFile): ReactNode => {
    const file = files.byId.get(row.id);
    if (!file) return null;
    return (
      <>
        <IconButton size="sm" label={t('tree.moveTo', { name: file.filename })} icon={<FolderInput size={13} />}
          onClick={() => setMoveTarget({ kind: 'file', id: file.id, parentId: file.folder_id ?? null, name: file.filename })} />
        <IconButton size="sm" variant="danger" label={t('tree.deleteFile', { filename: file.filename })} icon={<Trash2 size={13} />}
          onClick={() => setFileDelete(file)} />
      </>
    );
  };
  const folderActions = (row: TreeFolder): ReactNode => {
    const folder = folderById.get(row.id);
    if (!folder) return null;
    const name = { name: folder.name };
    return (
      <>
        <IconButton size="sm" label={t('tree.newSubfolder', name)} icon={<FolderPlus size={13} />} onClick={() => startCreate(folder.id)} />
        <IconButton size="sm" label={t('tree.rename', name)} icon={<Pencil size={13} />} onClick={() => startRename(folder)} />
        <IconButton size="sm" label={t('tree.moveTo', name)} icon={<FolderInput size={13} />}
          onClick={() => setMoveTarget({ kind: 'folder', id: folder.id, parentId: folder.parent_id, name: folder.name })} />
        <IconButton size="sm" variant="danger" label={t('tree.deleteFolder', name)} icon={<Trash2 size={13} />}
          onClick={() => { setDeleteMode('cascade'); setFolderDelete(folder); }} />
      </>
    );
  };

  const moveDisabled = useMemo(
    () => (moveTarget?.kind === 'folder' ? subtreeOf(moveTarget.id, childrenMap(treeFolders)) : new Set<string>()),
    [moveTarget, treeFolders],
  );
  const startUpload = (pick: () => Promise<UploadItem[]>) => {
    void pick().then((items) => runner.start(items, null));
  };

  return (
    <section className="project-section project-files" aria-labelledby="project-files-title">
      <div className="project-files__head">
        <h2 id="project-files-title" className="project-section__title">{t('files.title')}</h2>
        <div className="project-files__toolbar">
          <IconButton size="sm" label={t('files.upload')} icon={<Upload size={14} />} onClick={() => startUpload(pickFiles)} />
          <IconButton size="sm" label={t('files.uploadFolder')} icon={<FolderUp size={14} />} onClick={() => startUpload(pickFolder)} />
          <IconButton size="sm" label={t('files.newFolder')} icon={<FolderPlus size={14} />} onClick={() => startCreate(null)} />
        </div>
      </div>
      <UploadProgress state={runner.state} texts={texts} />
      {foldersQuery.isPending ? (
        <div className="project-files__placeholder" aria-busy="true">
          {Array.from({ length: 5 }, (_, i) => <Skeleton key={i} height={12} width={`${80 - ((i * 17) % 45)}%`} />)}
        </div>
      ) : (
        <FolderTree
          folders={treeFolders}
          filesOf={filesOf}
          isLoading={isLoading}
          expanded={expansion.expanded}
          onToggle={expansion.toggle}
          fileActions={fileActions}
          folderActions={folderActions}
          renamingId={edit?.mode === 'rename' ? edit.folderId : null}
          creatingIn={edit?.mode === 'create' ? edit.parent : undefined}
          editValue={editText}
          editPlaceholder={t('tree.folderName')}
          editLabel={t('tree.folderName')}
          onEditChange={setEditText}
          onEditSubmit={() => void submitEdit()}
          onEditCancel={endEdit}
          editBusy={editBusy}
          rootLabel={t('tree.root')}
          draggable
          onDropInto={onDropInto}
          onFilesDrop={runner.onFilesDrop}
          compact
          ariaLabel={t('tree.label')}
          empty={<EmptyState title={t('files.empty')} description={t('tree.empty')} />}
        />
      )}

      <MoveDialog
        open={moveTarget !== null}
        onOpenChange={(o) => { if (!o) setMoveTarget(null); }}
        folders={treeFolders}
        disabledIds={moveDisabled}
        currentParentId={moveTarget?.parentId ?? null}
        title={t('move.title')}
        description={t('move.description', { name: moveTarget?.name ?? '' })}
        confirmLabel={t('move.confirm')}
        cancelLabel={t('common:action.cancel')}
        rootLabel={t('tree.root')}
        loading={moving}
        onConfirm={(target) => { if (moveTarget) void runMove(moveTarget, target, true); }}
      />
      <FolderDeleteDialog
        folder={folderDelete}
        mode={deleteMode}
        onModeChange={setDeleteMode}
        loading={deletingFolder}
        onOpenChange={(o) => { if (!o) setFolderDelete(null); }}
        onConfirm={() => void confirmFolderDelete()}
        groupName="project-folder-delete-mode"
        texts={{
          title: t('folderDelete.title', { name: folderDelete?.name ?? '' }),
          cascade: t('folderDelete.cascade'),
          cascadeHint: t('folderDelete.cascadeHint', { count: folderDelete?.total_file_count ?? 0 }),
          reparent: t('folderDelete.reparent'),
          reparentHint: t('folderDelete.reparentHint', { count: folderDelete?.file_count ?? 0 }),
          confirm: t('folderDelete.confirm'),
          cancel: t('common:action.cancel'),
        }}
      />
      <Dialog
        open={fileDelete !== null}
        onClose={() => setFileDelete(null)}
        size="sm"
        title={t('confirm.deleteFileTitle')}
        description={t('confirm.deleteFileDescription', { name: fileDelete?.filename ?? '' })}
        footer={(
          <>
            <Button onClick={() => setFileDelete(null)}>{t('common:action.cancel')}</Button>
            <Button variant="danger" loading={deletingFile} onClick={() => void confirmFileDelete()}>{t('common:action.delete')}</Button>
          </>
        )}
      />
    </section>
  );
}

/** No activation: project files are opened from the chats that cite them, not from here. */
function fileRow(file: ProjectFile): TreeFile {
  return {
    id: file.id,
    folderId: file.folder_id ?? null,
    name: file.filename,
    title: `${file.filename} · ${formatBytes(file.size_bytes)}`,
    leading: <FileStatusDot file={file} />,
  };
}

function folderDeleteText(result: ProjectFolderDeleteResult, mode: FolderDeleteMode, t: Translate) {
  const r = result as Partial<Record<'deleted_folders' | 'deleted_files' | 'moved_folders' | 'moved_files', number>>;
  return mode === 'cascade'
    ? t('folderDelete.doneCascade', { folders: r.deleted_folders ?? 0, documents: r.deleted_files ?? 0 })
    : t('folderDelete.doneReparent', { folders: r.moved_folders ?? 0, documents: r.moved_files ?? 0 });
}
