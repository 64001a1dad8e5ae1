import { request } from '@/api';
import type { UploadAnswer, UploadItem } from './types';

/** Each file under "files[]" right before its path under "paths[]"; then the target folder, when there is one. */
export function uploadForm(batch: readonly UploadItem[], targetFolderId: string | null): FormData {
  const form = new FormData();
  for (const item of batch) {
    form.append('files[]', item.file, item.file.name);
    form.append('paths[]', item.relPath);
  }
  if (targetFolderId !== null) form.append('root_folder_id', targetFolderId);
  return form;
}

/** Sends one batch to an owner's upload address. */
export function sendUploadBatch(path: string, batch: readonly UploadItem[], targetFolderId: string | null, signal: AbortSignal) {
  return request<UploadAnswer>(path, { method: 'POST', body: uploadForm(batch, targetFolderId), signal });
}
