import { api } from '@/api';
import { sendUploadBatch, type IngestLimits, type UploadItem } from '@/upload';
import type { Department, Items, NewProject, Project, ProjectFile, ProjectFolder, ProjectFolderDeleteResult } from './types';

const seg = encodeURIComponent;

/** Cache keys; ["projects", id] is the prefix of the project and all its folder and file lists. */
export const projectKeys = {
  all: ['projects'] as const,
  list: ['projects', 'list'] as const,
  one: (id: string) => ['projects', id] as const,
  folders: (id: string) => ['projects', id, 'folders'] as const,
  files: (id: string, folderId: string | null) => ['projects', id, 'files', folderId ?? 'root'] as const,
  departments: ['projects', 'departments'] as const,
  ingestLimits: ['projects', 'ingest-limits'] as const,
};

export const projectsApi = {
  list: (signal?: AbortSignal) => api.get<Items<Project>>('/projects', { signal }),
  get: (id: string, signal?: AbortSignal) => api.get<Project>(`/projects/${seg(id)}`, { signal }),
  create: (body: NewProject) => api.post<Project>('/projects', body),
  updateInstructions: (id: string, instructions: string) => api.patch(`/projects/${seg(id)}`, { instructions }),
  remove: (id: string) => api.delete(`/projects/${seg(id)}`),
  departments: (signal?: AbortSignal) => api.get<Items<Department>>('/admin/departments', { signal }),
  ingestLimits: (signal?: AbortSignal) => api.get<IngestLimits>('/ingest/limits', { signal }),

  folders: (id: string, signal?: AbortSignal) => api.get<Items<ProjectFolder>>(`/projects/${seg(id)}/folders`, { signal }),
  // The root's files are asked for with no folder_id at all.
  files: (id: string, folderId: string | null, signal?: AbortSignal) =>
    api.get<Items<ProjectFile>>(
      folderId === null ? `/projects/${seg(id)}/files` : `/projects/${seg(id)}/files?folder_id=${seg(folderId)}`,
      { signal },
    ),
  createFolder: (id: string, name: string, parentId: string | null) =>
    api.post(`/projects/${seg(id)}/folders`, { name, parent_id: parentId }),
  renameFolder: (id: string, folderId: string, name: string) =>
    api.patch(`/projects/${seg(id)}/folders/${seg(folderId)}`, { name }),
  deleteFolder: (id: string, folderId: string, mode: 'cascade' | 'reparent') =>
    api.delete<ProjectFolderDeleteResult>(`/projects/${seg(id)}/folders/${seg(folderId)}`, { query: { mode } }),
  move: (id: string, item: { kind: 'folder' | 'file'; id: string }, target: string | null) =>
    api.post(`/projects/${seg(id)}/move`, {
      folder_ids: item.kind === 'folder' ? [item.id] : [],
      file_ids: item.kind === 'file' ? [item.id] : [],
      target_folder_id: target,
    }),
  deleteFile: (id: string, fileId: string) => api.delete(`/projects/${seg(id)}/files/${seg(fileId)}`),
  upload: (id: string, batch: UploadItem[], target: string | null, signal: AbortSignal) =>
    sendUploadBatch(`/projects/${seg(id)}/files`, batch, target, signal),
};
