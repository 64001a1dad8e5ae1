import { useMemo, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { FolderInput, FolderPlus, FolderUp, Trash2, Upload } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { EmptyState, IconButton } from '@/frame/ui';
import {
  FolderTree, TreeEditDialogs, TreeSkeleton, useTreeEditor, useTreeListing, type TreeFile,
} from '@/tree';
import { UploadProgress, uploadTextsFrom } from '@/upload';
import { formatBytes } from '@/viewer';
import { projectKeys, projectsApi } from './api';
import { FileStatusDot } from './FileStatusDot';
import { hasPendingFiles, POLL_MS } from './logic';
import { moveItem, refreshProject } from './moves';
import type { ProjectFile, ProjectFolder } from './types';

const LIMITS_FRESH_MS = 5 * 60_000;

const totalCount = (f: ProjectFolder) => f.total_file_count;

/** The project's files in their folders: uploads, folders, moves and deletes, statuses followed until final. */
export function ProjectFiles({ projectId }: { projectId: string }) {
  const { t } = useTranslation('projects');
  const client = useQueryClient();

  const listing = useTreeListing<ProjectFolder, ProjectFile>({
    expansionName: `project.${projectId}`,
    foldersKey: projectKeys.folders(projectId),
    fetchFolders: (signal) => projectsApi.folders(projectId, signal),
    listKey: (folderId) => projectKeys.files(projectId, folderId),
    fetchList: (folderId, signal) => projectsApi.files(projectId, folderId, signal),
    pollMs: POLL_MS,
    hasPending: hasPendingFiles,
    folderCount: totalCount,
    row: fileRow,
  });
  const files = listing.items;

  const texts = useMemo(() => uploadTextsFrom(t), [t]);
  const editor = useTreeEditor({
    listing,
    refresh: () => refreshProject(client, projectId),
    createFolder: (name, parent) => projectsApi.createFolder(projectId, name, parent),
    renameFolder: (folderId, name) => projectsApi.renameFolder(projectId, folderId, name),
    deleteFolder: (folderId, mode) => projectsApi.deleteFolder(projectId, folderId, mode),
    deleteItem: (fileId) => projectsApi.deleteFile(projectId, fileId),
    move: (item, target) => moveItem(client, projectId, item, target),
    upload: {
      texts,
      loadLimits: () => client.fetchQuery({
        queryKey: projectKeys.ingestLimits, queryFn: ({ signal }) => projectsApi.ingestLimits(signal), staleTime: LIMITS_FRESH_MS,
      }),
      upload: (batch, target, signal) => projectsApi.upload(projectId, batch, target, signal),
    },
    t,
    texts: { itemDeleted: t('files.deleted') },
    itemsName: 'files',
  });

  const fileActions = (row: TreeFile): ReactNode => {
    const file = files.byId.get(row.id);
    if (!file) return null;
    return (
      <>
        <IconButton size="sm" label={t('tree.moveTo', { name: file.filename })} icon={<FolderInput size={13} />}
          onClick={() => editor.moveItem(file)} />
        <IconButton size="sm" variant="danger" label={t('tree.deleteFile', { filename: file.filename })} icon={<Trash2 size={13} />}
          onClick={() => editor.setItemDelete(file)} />
      </>
    );
  };
  return (
    <section className="project-section project-files" aria-labelledby="project-files-title">
      <div className="project-files__head">
        <h2 id="project-files-title" className="project-section__title">{t('files.title')}</h2>
        <div className="project-files__toolbar">
          <IconButton size="sm" label={t('files.upload')} icon={<Upload size={14} />} onClick={editor.uploadFiles} />
          <IconButton size="sm" label={t('files.uploadFolder')} icon={<FolderUp size={14} />} onClick={editor.uploadFolder} />
          <IconButton size="sm" label={t('files.newFolder')} icon={<FolderPlus size={14} />} onClick={() => editor.startCreate(null)} />
        </div>
      </div>
      <UploadProgress runs={editor.runner.runs} texts={texts} />
      {listing.foldersQuery.isPending ? (
        <TreeSkeleton rows={5} className="project-files__placeholder" />
      ) : (
        <FolderTree
          {...listing.treeProps}
          fileActions={fileActions}
          {...editor.treeProps}
          rootLabel={t('tree.root')}
          compact
          ariaLabel={t('tree.label')}
          empty={<EmptyState title={t('files.empty')} description={t('tree.empty')} />}
        />
      )}

      <TreeEditDialogs<ProjectFolder, ProjectFile>
        editor={editor}
        groupName="project-folder-delete-mode"
        counts={(folder) => ({ total: folder.total_file_count, direct: folder.file_count })}
        texts={{
          cancel: t('common:action.cancel'),
          itemDeleteTitle: () => t('confirm.deleteFileTitle'),
          itemDeleteDescription: (file) => t('confirm.deleteFileDescription', { name: file?.filename ?? '' }),
          itemDeleteConfirm: t('common:action.delete'),
        }}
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
