import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useQueries, useQuery, useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { Download, Eye, FolderInput, FolderPlus, FolderUp, Pencil, Trash2, Upload } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, Dialog, EmptyState, IconButton, Skeleton, notify } from '@/frame/ui';
import {
  FolderDeleteDialog, FolderTree, MoveDialog, childrenMap, subtreeOf, useTreeExpansion,
  type FolderDeleteMode, type TreeDragPayload, type TreeFile, type TreeFolder,
} from '@/tree';
import { UploadProgress, pickFiles, pickFolder, uploadTextsFrom, useUploadRunner, type UploadItem } from '@/upload';
import { downloadViewerItem, formatBytes, openViewer } from '@/viewer';
import { kbApi, kbKeys } from './api';
import { moveItem, refreshBase, type MoveItem } from './moves';
import { DocumentStatusBadge, hasPending } from './status';
import type { FolderDeleteResult, Items, KbDocument, KbFolder } from './types';

export const POLL_MS = 3000;
const LIMITS_FRESH_MS = 5 * 60_000;

type Edit = { mode: 'create'; parent: string | null } | { mode: 'rename'; folderId: string } | null;
interface MoveTarget extends MoveItem { name: string }

export interface KbBrowserProps {
  kbId: string;
  /** Uploads, folders, moves and deletes (the administrator's document manager). */
  editable?: boolean;
}

/** A base's folders and documents: statuses polled while work is under way, ready documents open in the viewer. */
export function KbBrowser({ kbId, editable = false }: KbBrowserProps) {
  const { t } = useTranslation('knowledge');
  const client = useQueryClient();
  const expansion = useTreeExpansion(`kb.${kbId}`);

  const foldersQuery = useQuery({
    queryKey: kbKeys.folders(kbId),
    queryFn: ({ signal }) => kbApi.folders(kbId, signal),
    retry: false,
  });
  const kbFolders = useMemo(() => foldersQuery.data?.items ?? [], [foldersQuery.data]);
  const folderById = useMemo(() => new Map(kbFolders.map((f) => [f.id, f])), [kbFolders]);

  // The root and every expanded folder that still exists load their documents; the rest cost nothing.
  const visible = useMemo(
    () => [null, ...[...expansion.expanded].filter((id) => folderById.has(id)).sort()] as Array<string | null>,
    [expansion.expanded, folderById],
  );
  const combine = useCallback((results: UseQueryResult<Items<KbDocument>>[]) => results.map((r) => ({ data: r.data, pending: r.isPending })), []);
  const lists = useQueries({
    queries: visible.map((folderId) => ({
      queryKey: kbKeys.documentList(kbId, folderId),
      queryFn: ({ signal }: { signal: AbortSignal }) => kbApi.documents(kbId, folderId, signal),
      refetchInterval: (query: { state: { data?: Items<KbDocument> } }) => (hasPending(query.state.data?.items) ? POLL_MS : false),
    })),
    combine,
  });

  const [downloading, setDownloading] = useState<string | null>(null);
  const documents = useMemo(() => {
    const byFolder = new Map<string, KbDocument[] | undefined>();
    const byId = new Map<string, KbDocument>();
    const loading = new Set<string>();
    visible.forEach((folderId, i) => {
      const key = folderId ?? '';
      const items = lists[i]?.data?.items;
      byFolder.set(key, items);
      if (lists[i]?.pending) loading.add(key);
      for (const d of items ?? []) byId.set(d.id, d);
    });
    return { byFolder, byId, loading };
  }, [visible, lists]);

  const open = useCallback((doc: KbDocument) => {
    void openViewer({ source: 'documents', id: doc.id, title: doc.filename }).catch(() => {});
  }, []);
  const download = useCallback(async (doc: KbDocument) => {
    setDownloading(doc.id);
    try {
      await downloadViewerItem({ source: 'documents', id: doc.id });
    } catch (error) {
      notify.error(t('document.downloadFailed'), { description: errorText(error) });
    } finally {
      setDownloading(null);
    }
  }, [t]);

  // Rows of a list are rebuilt only when that list's answer changes, not when another folder opens.
  const rowCache = useRef<{ t: unknown; open: unknown; lists: WeakMap<KbDocument[], TreeFile[]> } | null>(null);
  const fileRows = useMemo(() => {
    if (rowCache.current?.t !== t || rowCache.current.open !== open) rowCache.current = { t, open, lists: new WeakMap() };
    const cache = rowCache.current.lists;
    const rows = new Map<string, TreeFile[] | undefined>();
    for (const [key, items] of documents.byFolder) {
      if (!items) {
        rows.set(key, undefined);
        continue;
      }
      let built = cache.get(items);
      if (!built) {
        built = items.map((doc) => documentRow(doc, t, open));
        cache.set(items, built);
      }
      rows.set(key, built);
    }
    return rows;
  }, [documents, t, open]);
  const filesOf = useCallback((folderId: string | null) => fileRows.get(folderId ?? ''), [fileRows]);
  const isLoading = useCallback((folderId: string | null) => documents.loading.has(folderId ?? ''), [documents]);

  const treeFolders = useMemo<TreeFolder[]>(() => kbFolders.map((f) => ({
    id: f.id, parentId: f.parent_id, name: f.name, meta: f.total_document_count > 0 ? f.total_document_count.toLocaleString() : undefined,
  })), [kbFolders]);

  // ---- Editing (editable form only) ----
  const [edit, setEdit] = useState<Edit>(null);
  const [editText, setEditText] = useState('');
  const [editBusy, setEditBusy] = useState(false);
  const [moveTarget, setMoveTarget] = useState<MoveTarget | null>(null);
  const [moving, setMoving] = useState(false);
  const [folderDelete, setFolderDelete] = useState<KbFolder | null>(null);
  const [deleteMode, setDeleteMode] = useState<FolderDeleteMode>('cascade');
  const [deletingFolder, setDeletingFolder] = useState(false);
  const [docDelete, setDocDelete] = useState<KbDocument | null>(null);
  const [deletingDoc, setDeletingDoc] = useState(false);

  const refresh = useCallback(() => refreshBase(client, kbId), [client, kbId]);
  const runner = useUploadRunner({
    texts: uploadTextsFrom(t),
    loadLimits: () => client.fetchQuery({ queryKey: kbKeys.ingestLimits, queryFn: ({ signal }) => kbApi.ingestLimits(signal), staleTime: LIMITS_FRESH_MS }),
    upload: (batch, target, signal) => kbApi.upload(kbId, batch, target, signal),
    refresh,
    expand: expansion.expand,
  });

  const startCreate = (parent: string | null) => {
    setEdit({ mode: 'create', parent });
    setEditText('');
    if (parent !== null) expansion.expand(parent);
  };
  const startRename = (folder: KbFolder) => {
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
      if (edit.mode === 'rename') await kbApi.renameFolder(kbId, edit.folderId, name);
      else await kbApi.createFolder(kbId, name, edit.parent);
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
    const doc = documents.byId.get(payload.id);
    return doc ? { kind: 'file', id: doc.id, parentId: doc.folder_id ?? null, name: doc.filename } : null;
  };
  const runMove = async (item: MoveTarget, target: string | null, fromDialog: boolean) => {
    if (fromDialog) setMoving(true);
    try {
      await moveItem(client, kbId, item, target);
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
      const result = await kbApi.deleteFolder(kbId, folderDelete.id, deleteMode);
      setFolderDelete(null);
      await refresh();
      notify.success(folderDeleteText(result, deleteMode, t));
    } catch (error) {
      notify.error(t('folderDelete.failed'), { description: errorText(error) });
    } finally {
      setDeletingFolder(false);
    }
  };
  const confirmDocDelete = async () => {
    if (!docDelete) return;
    setDeletingDoc(true);
    try {
      await kbApi.deleteDocument(kbId, docDelete.id);
      setDocDelete(null);
      await refresh();
      notify.success(t('document.deleted'));
    } catch (error) {
      notify.error(t('document.deleteFailed'), { description: errorText(error) });
    } finally {
      setDeletingDoc(false);
    }
  };

  const fileActions = (file: TreeFile): ReactNode => {
    const doc = documents.byId.get(file.id);
    if (!doc) return null;
    const name = { filename: doc.filename };
    return (
      <>
        {doc.status === 'ready' && (
          <IconButton size="sm" label={t('tree.openDocument', name)} icon={<Eye size={13} />} onClick={() => open(doc)} />
        )}
        <IconButton size="sm" label={t('tree.downloadDocument', name)} icon={<Download size={13} />}
          disabled={downloading === doc.id} onClick={() => void download(doc)} />
        {editable && (
          <>
            <IconButton size="sm" label={t('tree.moveTo', { name: doc.filename })} icon={<FolderInput size={13} />}
              onClick={() => setMoveTarget({ kind: 'file', id: doc.id, parentId: doc.folder_id ?? null, name: doc.filename })} />
            <IconButton size="sm" variant="danger" label={t('tree.deleteDocument', name)} icon={<Trash2 size={13} />}
              onClick={() => setDocDelete(doc)} />
          </>
        )}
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
    <section className="kb-browser">
      {editable && (
        <div className="kb-browser__toolbar">
          <Button size="sm" icon={<Upload size={13} />} onClick={() => startUpload(pickFiles)}>{t('toolbar.upload')}</Button>
          <Button size="sm" icon={<FolderUp size={13} />} onClick={() => startUpload(pickFolder)}>{t('toolbar.uploadFolder')}</Button>
          <Button size="sm" icon={<FolderPlus size={13} />} onClick={() => startCreate(null)}>{t('toolbar.newFolder')}</Button>
          <span className="kb-browser__hint">{t('toolbar.hint')}</span>
        </div>
      )}
      {editable && <UploadProgress state={runner.state} texts={uploadTextsFrom(t)} />}
      {foldersQuery.isPending ? (
        <div className="kb-browser__placeholder" aria-busy="true">
          {Array.from({ length: 6 }, (_, i) => <Skeleton key={i} height={12} width={`${80 - ((i * 17) % 45)}%`} />)}
        </div>
      ) : (
        <FolderTree
          folders={treeFolders}
          filesOf={filesOf}
          isLoading={isLoading}
          expanded={expansion.expanded}
          onToggle={expansion.toggle}
          fileActions={fileActions}
          folderActions={editable ? folderActions : undefined}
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
          draggable={editable}
          onDropInto={editable ? onDropInto : undefined}
          onFilesDrop={editable ? runner.onFilesDrop : undefined}
          ariaLabel={t('tree.label')}
          empty={(
            <EmptyState
              title={t('documents.empty.title')}
              description={editable ? t('tree.emptyEditable') : t('documents.empty.description')}
            />
          )}
        />
      )}

      {editable && (
        <>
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
            groupName="folder-delete-mode"
            texts={{
              title: t('folderDelete.title', { name: folderDelete?.name ?? '' }),
              cascade: t('folderDelete.cascade'),
              cascadeHint: t('folderDelete.cascadeHint', { count: folderDelete?.total_document_count ?? 0 }),
              reparent: t('folderDelete.reparent'),
              reparentHint: t('folderDelete.reparentHint', { count: folderDelete?.document_count ?? 0 }),
              confirm: t('folderDelete.confirm'),
              cancel: t('common:action.cancel'),
            }}
          />
          <Dialog
            open={docDelete !== null}
            onClose={() => setDocDelete(null)}
            size="sm"
            title={t('document.confirmTitle', { filename: docDelete?.filename ?? '' })}
            description={t('document.confirmDescription')}
            footer={(
              <>
                <Button onClick={() => setDocDelete(null)}>{t('common:action.cancel')}</Button>
                <Button variant="danger" loading={deletingDoc} onClick={() => void confirmDocDelete()}>{t('documents.delete')}</Button>
              </>
            )}
          />
        </>
      )}
    </section>
  );
}

function documentRow(doc: KbDocument, t: (k: string, o?: Record<string, unknown>) => string, open: (doc: KbDocument) => void): TreeFile {
  const ready = doc.status === 'ready';
  return {
    id: doc.id,
    folderId: doc.folder_id ?? null,
    name: doc.filename,
    title: ready ? t('tree.openDocument', { filename: doc.filename }) : t('tree.notReady', { filename: doc.filename }),
    meta: formatBytes(doc.size_bytes),
    trailing: <DocumentStatusBadge document={doc} />,
    onActivate: ready ? () => open(doc) : undefined,
  };
}

function folderDeleteText(result: FolderDeleteResult, mode: FolderDeleteMode, t: (k: string, o?: Record<string, unknown>) => string) {
  const r = result as Partial<Record<'deleted_folders' | 'deleted_documents' | 'moved_folders' | 'moved_documents', number>>;
  return mode === 'cascade'
    ? t('folderDelete.doneCascade', { folders: r.deleted_folders ?? 0, documents: r.deleted_documents ?? 0 })
    : t('folderDelete.doneReparent', { folders: r.moved_folders ?? 0, documents: r.moved_documents ?? 0 });
}
