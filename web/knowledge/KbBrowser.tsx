import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Download, Eye, FolderInput, FolderPlus, FolderUp, Trash2, Upload } from 'lucide-react';
import { errorText } from '@/api';
import { SLOT, slotted, useTranslation } from '@/i18n';
import { Button, EmptyState, IconButton, notify } from '@/frame/ui';
import {
  FolderTree, TreeEditDialogs, TreeSkeleton, useTreeEditor, useTreeListing, type TreeFile,
} from '@/tree';
import { UploadProgress, uploadTextsFrom } from '@/upload';
import { downloadViewerItem, formatBytes, openViewer } from '@/viewer';
import { kbApi, kbKeys } from './api';
import { moveItem, refreshBase } from './moves';
import { DocumentStatusBadge, documentStatusLabel, hasPending } from './status';
import type { KbDocument, KbFolder } from './types';

export const POLL_MS = 3000;
const LIMITS_FRESH_MS = 5 * 60_000;

export interface KbBrowserProps {
  kbId: string;
  /** Uploads, folders, moves and deletes (the administrator's document manager). */
  editable?: boolean;
}

/** The texts of document rows, looked up once for all rows and again only when the language changes. */
interface RowTexts {
  open: (filename: string) => string;
  notReady: (filename: string) => string;
  status: (status: string) => string;
}

const totalCount = (f: KbFolder) => f.total_document_count;

/** A base's folders and documents: statuses polled while work is under way, ready documents open in the viewer. */
export function KbBrowser({ kbId, editable = false }: KbBrowserProps) {
  const { t } = useTranslation('knowledge');
  const client = useQueryClient();

  const open = useCallback((doc: KbDocument) => {
    void openViewer({ source: 'documents', id: doc.id, title: doc.filename }).catch(() => {});
  }, []);
  const rowTexts = useMemo<RowTexts>(() => {
    const labels = new Map<string, string>();
    return {
      open: slotted(t('tree.openDocument', { filename: SLOT })),
      notReady: slotted(t('tree.notReady', { filename: SLOT })),
      status: (status) => {
        let label = labels.get(status);
        if (label === undefined) labels.set(status, (label = documentStatusLabel(t, status)));
        return label;
      },
    };
  }, [t]);
  const row = useCallback((doc: KbDocument) => documentRow(doc, rowTexts, open), [rowTexts, open]);
  const listing = useTreeListing<KbFolder, KbDocument>({
    expansionName: `kb.${kbId}`,
    foldersKey: kbKeys.folders(kbId),
    fetchFolders: (signal) => kbApi.folders(kbId, signal),
    listKey: (folderId) => kbKeys.documentList(kbId, folderId),
    fetchList: (folderId, signal) => kbApi.documents(kbId, folderId, signal),
    pollMs: POLL_MS,
    hasPending,
    folderCount: totalCount,
    row,
  });
  const documents = listing.items;

  // Every running download, so one finishing first does not free the button of another.
  const [downloading, setDownloading] = useState<ReadonlySet<string>>(() => new Set());
  const download = useCallback(async (doc: KbDocument) => {
    setDownloading((ids) => new Set(ids).add(doc.id));
    try {
      await downloadViewerItem({ source: 'documents', id: doc.id });
    } catch (error) {
      notify.error(t('document.downloadFailed'), { description: errorText(error) });
    } finally {
      setDownloading((ids) => {
        const rest = new Set(ids);
        rest.delete(doc.id);
        return rest;
      });
    }
  }, [t]);

  const uploadTexts = useMemo(() => uploadTextsFrom(t), [t]);
  const editor = useTreeEditor({
    listing,
    refresh: () => refreshBase(client, kbId),
    createFolder: (name, parent) => kbApi.createFolder(kbId, name, parent),
    renameFolder: (folderId, name) => kbApi.renameFolder(kbId, folderId, name),
    deleteFolder: (folderId, mode) => kbApi.deleteFolder(kbId, folderId, mode),
    deleteItem: (documentId) => kbApi.deleteDocument(kbId, documentId),
    move: (item, target) => moveItem(client, kbId, item, target),
    upload: {
      texts: uploadTexts,
      loadLimits: () => client.fetchQuery({ queryKey: kbKeys.ingestLimits, queryFn: ({ signal }) => kbApi.ingestLimits(signal), staleTime: LIMITS_FRESH_MS }),
      upload: (batch, target, signal) => kbApi.upload(kbId, batch, target, signal),
    },
    t,
    texts: { itemDeleted: t('document.deleted'), itemDeleteFailed: t('document.deleteFailed') },
    itemsName: 'documents',
  });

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
          disabled={downloading.has(doc.id)} onClick={() => void download(doc)} />
        {editable && (
          <>
            <IconButton size="sm" label={t('tree.moveTo', { name: doc.filename })} icon={<FolderInput size={13} />}
              onClick={() => editor.moveItem(doc)} />
            <IconButton size="sm" variant="danger" label={t('tree.deleteDocument', name)} icon={<Trash2 size={13} />}
              onClick={() => editor.setItemDelete(doc)} />
          </>
        )}
      </>
    );
  };
  return (
    <section className="kb-browser">
      {editable && (
        <div className="kb-browser__toolbar">
          <Button size="sm" icon={<Upload size={13} />} onClick={editor.uploadFiles}>{t('toolbar.upload')}</Button>
          <Button size="sm" icon={<FolderUp size={13} />} onClick={editor.uploadFolder}>{t('toolbar.uploadFolder')}</Button>
          <Button size="sm" icon={<FolderPlus size={13} />} onClick={() => editor.startCreate(null)}>{t('toolbar.newFolder')}</Button>
          <span className="kb-browser__hint">{t('toolbar.hint')}</span>
        </div>
      )}
      {editable && <UploadProgress runs={editor.runner.runs} texts={uploadTexts} />}
      {listing.foldersQuery.isPending ? (
        <TreeSkeleton rows={6} className="kb-browser__placeholder" />
      ) : (
        <FolderTree
          {...listing.treeProps}
          fileActions={fileActions}
          {...(editable ? editor.treeProps : {})}
          rootLabel={t('tree.root')}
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
        <TreeEditDialogs<KbFolder, KbDocument>
          editor={editor}
          groupName="folder-delete-mode"
          counts={(folder) => ({ total: folder.total_document_count, direct: folder.document_count })}
          texts={{
            cancel: t('common:action.cancel'),
            itemDeleteTitle: (doc) => t('document.confirmTitle', { filename: doc?.filename ?? '' }),
            itemDeleteDescription: () => t('document.confirmDescription'),
            itemDeleteConfirm: t('documents.delete'),
          }}
        />
      )}
    </section>
  );
}

function documentRow(doc: KbDocument, texts: RowTexts, open: (doc: KbDocument) => void): TreeFile {
  const ready = doc.status === 'ready';
  return {
    id: doc.id,
    folderId: doc.folder_id ?? null,
    name: doc.filename,
    title: ready ? texts.open(doc.filename) : texts.notReady(doc.filename),
    meta: formatBytes(doc.size_bytes),
    trailing: <DocumentStatusBadge document={doc} label={texts.status(doc.status)} />,
    onActivate: ready ? () => open(doc) : undefined,
  };
}
