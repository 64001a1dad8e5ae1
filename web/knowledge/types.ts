import type { DocumentStatus } from '@/upload';

export type { DocumentStatus };

export interface KnowledgeBase {
  id: string;
  name: string;
  description: string;
  status: 'ready' | 'indexing' | 'error' | (string & {});
  document_count: number;
  chunk_count: number;
  department_ids?: string[];
  embedding_model?: string;
  needs_reindex?: boolean;
}

export interface KbFolder {
  id: string;
  parent_id: string | null;
  name: string;
  document_count: number;
  total_document_count: number;
}

export interface KbDocument {
  id: string;
  folder_id?: string | null;
  filename: string;
  size_bytes: number;
  status: DocumentStatus | (string & {});
  error: string | null;
  skip_reason: string | null;
}

export interface KbSearchHit {
  document_id: string;
  filename: string;
  path: string;
  page: number | null;
  score: number;
  text: string;
}

export type FolderDeleteResult =
  | { deleted_folders: number; deleted_documents: number }
  | { moved_folders: number; moved_documents: number };

export interface Items<T> { items: T[] }
