import { api } from '@/api';
import { sendUploadBatch, type IngestLimits, type UploadItem } from '@/upload';
import type { FolderDeleteResult, Items, KbDocument, KbFolder, KbSearchHit, KnowledgeBase } from './types';

const seg = encodeURIComponent;

/** Cache keys; the leading elements work as prefixes for invalidation. */
export const kbKeys = {
  all: ['kb'] as const,
  list: ['kb', 'list'] as const,
  folders: (id: string) => ['kb', id, 'folders'] as const,
  documents: (id: string) => ['kb', id, 'documents'] as const,
  documentList: (id: string, folderId: string | null) => ['kb', id, 'documents', folderId ?? 'root'] as const,
  ingestLimits: ['kb', 'ingest-limits'] as const,
};

export const kbApi = {
  list: (signal?: AbortSignal) => api.get<Items<KnowledgeBase>>('/kb', { signal }),
  folders: (id: string, signal?: AbortSignal) => api.get<Items<KbFolder>>(`/kb/${seg(id)}/folders`, { signal }),
  // The root's list is asked for with an empty folder_id, never without one.
  documents: (id: string, folderId: string | null, signal?: AbortSignal) =>
    api.get<Items<KbDocument>>(`/kb/${seg(id)}/documents?folder_id=${seg(folderId ?? '')}`, { signal }),
  search: (id: string, query: string) => api.post<Items<KbSearchHit>>(`/kb/${seg(id)}/search`, { query, top_k: 8 }),
  ingestLimits: (signal?: AbortSignal) => api.get<IngestLimits>('/ingest/limits', { signal }),

  createFolder: (id: string, name: string, parentId: string | null) =>
    api.post(`/admin/kb/${seg(id)}/folders`, { name, parent_id: parentId }),
  renameFolder: (id: string, folderId: string, name: string) =>
    api.patch(`/admin/kb/${seg(id)}/folders/${seg(folderId)}`, { name }),
  deleteFolder: (id: string, folderId: string, mode: 'cascade' | 'reparent') =>
    api.delete<FolderDeleteResult>(`/admin/kb/${seg(id)}/folders/${seg(folderId)}`, { query: { mode } }),
  move: (id: string, item: { kind: 'folder' | 'file'; id: string }, target: string | null) =>
    api.post(`/admin/kb/${seg(id)}/move`, {
      folder_ids: item.kind === 'folder' ? [item.id] : [],
      document_ids: item.kind === 'file' ? [item.id] : [],
      target_folder_id: target,
    }),
  deleteDocument: (id: string, documentId: string) => api.delete(`/admin/kb/${seg(id)}/documents/${seg(documentId)}`),
  upload: (id: string, batch: UploadItem[], target: string | null, signal: AbortSignal) =>
    sendUploadBatch(`/admin/kb/${seg(id)}/documents`, batch, target, signal),
};
