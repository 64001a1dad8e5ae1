// Files handed to the composer: each uploads at once, side by side, and shows as a chip.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invalidateAfterChange, isAbort, queryClient } from '@/api';
import { i18n } from '@/i18n';
import { notify } from '@/frame/ui';
import { conversationsApi } from '../api';
import { chatKeys } from '../queryKeys';
import type { AttachmentRef } from '../types';
import { isImageFile } from './fileTypes';

export type PendingStatus = 'uploading' | 'ready' | 'error';

export interface PendingAttachment {
  key: string;
  filename: string;
  size_bytes: number;
  mime: string;
  previewUrl?: string;
  status: PendingStatus;
  id?: string;
  error?: string;
}

export function pendingKey(file: File, now = Date.now(), random = Math.random): string {
  const tail = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join('');
  return `${file.name}-${file.size}-${now}-${tail}`;
}

export const anyUploading = (list: readonly PendingAttachment[]) => list.some((a) => a.status === 'uploading');

/** What a send carries: the ready ones; failed ones are left behind without notice. */
export const readyAttachments = (list: readonly PendingAttachment[]): AttachmentRef[] =>
  list.filter((a) => a.status === 'ready' && a.id).map((a) => ({ id: a.id!, filename: a.filename }));

export function usePendingAttachments() {
  const [items, setItems] = useState<PendingAttachment[]>([]);
  const live = useRef(new Map<string, { controller: AbortController; previewUrl?: string }>());

  const release = useCallback((key: string, abort: boolean) => {
    const entry = live.current.get(key);
    if (!entry) return;
    live.current.delete(key);
    if (entry.previewUrl) URL.revokeObjectURL(entry.previewUrl);
    if (abort) entry.controller.abort();
  }, []);

  const update = useCallback((key: string, change: Partial<PendingAttachment>) => {
    setItems((list) => list.map((a) => (a.key === key ? { ...a, ...change } : a)));
  }, []);

  const add = useCallback((files: Iterable<File>) => {
    const added: PendingAttachment[] = [];
    for (const file of files) {
      const key = pendingKey(file);
      const controller = new AbortController();
      const previewUrl = isImageFile(file) ? URL.createObjectURL(file) : undefined;
      live.current.set(key, { controller, previewUrl });
      added.push({ key, filename: file.name, size_bytes: file.size, mime: file.type, previewUrl, status: 'uploading' });
      conversationsApi.uploadAttachment(file, controller.signal).then(
        (answer) => {
          if (!live.current.has(key)) return;
          update(key, { status: 'ready', id: answer.id });
          void invalidateAfterChange(queryClient, chatKeys.allAssets);
        },
        (error: unknown) => {
          if (isAbort(error) || !live.current.has(key)) return;
          const text = errorText(error) || i18n.t('chat:composer.uploadFailed');
          update(key, { status: 'error', error: text });
          notify.error(`${file.name}: ${text}`);
        },
      );
    }
    if (added.length) setItems((list) => [...list, ...added]);
  }, [update]);

  const remove = useCallback((key: string) => {
    release(key, true);
    setItems((list) => list.filter((a) => a.key !== key));
  }, [release]);

  /** After a send: every chip goes; the uploads have all finished by then. */
  const clear = useCallback(() => {
    for (const key of [...live.current.keys()]) release(key, false);
    setItems([]);
  }, [release]);

  useEffect(() => () => {
    for (const key of [...live.current.keys()]) release(key, true);
  }, [release]);

  return { items, add, remove, clear };
}
