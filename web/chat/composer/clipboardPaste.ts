// Pasting into the composer: files are taken over; in the desktop shell a screenshot on the
// system clipboard is read too, also when Ctrl/Cmd+V raises no paste event (image-only clipboard).
import { useCallback, useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { isDesktop, readClipboardImage } from '@/bridge';
import { clipboardImageToFile } from './clipboardImage';

export const PASTE_FALLBACK_MS = 250;

/** Files of a paste: items of kind file, or else the clipboard's file list. */
export function pastedFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  const fromItems: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file') continue;
    const file = item.getAsFile();
    if (file) fromItems.push(file);
  }
  return fromItems.length ? fromItems : Array.from(data.files ?? []);
}

export function useClipboardPaste(addFiles: (files: File[]) => void) {
  const reading = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const add = useRef(addFiles);
  add.current = addFiles;

  const cancelFallback = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const readImage = useCallback(async () => {
    if (reading.current) return;
    reading.current = true;
    try {
      const file = await clipboardImageToFile(await readClipboardImage());
      if (file) add.current([file]);
    } catch {
      // A clipboard without a readable image is no error.
    } finally {
      reading.current = false;
    }
  }, []);

  useEffect(() => cancelFallback, []);

  const onPaste = useCallback((e: ClipboardEvent<HTMLTextAreaElement>) => {
    cancelFallback();
    const files = pastedFiles(e.clipboardData);
    if (files.length) {
      e.preventDefault();
      add.current(files);
      return;
    }
    if (!isDesktop()) return;
    if (!e.clipboardData?.getData('text/plain')) e.preventDefault();
    void readImage();
  }, [readImage]);

  /** Returns nothing; call from the text area's key handler. */
  const onKeyDown = useCallback((e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!isDesktop() || e.altKey || !(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 'v') return;
    cancelFallback();
    timer.current = setTimeout(() => {
      timer.current = null;
      void readImage();
    }, PASTE_FALLBACK_MS);
  }, [readImage]);

  return { onPaste, onKeyDown };
}
