import type { DocumentStatus } from '@/upload';

export interface ProjectFile {
  id: string;
  project_id: string;
  folder_id: string | null;
  filename: string;
  mime: string;
  size_bytes: number;
  status: DocumentStatus | (string & {});
  error: string | null;
  skip_reason: string | null;
  created_at: string;
}

export interface Project {
  id: string;
  name: string;
  description: string;
  instructions: string;
  is_shared: boolean;
  department_id: string | null;
  file_count: number;
  /** Present in the single-project answer only. */
  files?: ProjectFile[];
}

export interface ProjectFolder {
  id: string;
  parent_id: string | null;
  name: string;
  file_count: number;
  total_file_count: number;
}

export type ProjectFolderDeleteResult =
  | { deleted_folders: number; deleted_files: number }
  | { moved_folders: number; moved_files: number };

export interface Department { id: string; name: string }

export interface Items<T> { items: T[] }

export interface NewProject {
  name: string;
  description?: string;
  department_id?: string;
}
