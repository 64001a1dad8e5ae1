// The chat page as one drop zone: the web view's own drags and the desktop shell's native drops
// share one overlay, and both hand their files to the composer.
import { useCallback, useRef, useState, type DragEvent } from 'react';
import { parseNativeDrop, readDroppedPaths, useNativeDrop } from '@/bridge';
import { i18n } from '@/i18n';
import { notify } from '@/frame/ui';
import { isFileDrag, readDrop, type DropContent } from './readDrop';

function reportUnreadable(paths: string[]) {
  notify.warning(i18n.t('chat:drop.unreadable'));
  console.warn('dropped files not readable', paths);
}

function reportTooLarge(names: string[]) {
  notify.warning(i18n.t('chat:drop.tooLarge', { count: names.length, names: names.join(', ') }));
}

/** Hands over what a web drop carried: files at once, folders refused, addresses read from disk. */
export async function takeDrop(content: DropContent, addFiles: (files: File[]) => void): Promise<void> {
  if (content.folders.length) notify.warning(i18n.t('chat:drop.folders'));
  if (content.files.length) addFiles(content.files);
  if (!content.addresses.length) return;
  const { files, unreadable, tooLarge } = await readDroppedPaths(content.addresses);
  if (files.length) addFiles(files);
  if (tooLarge.length) reportTooLarge(tooLarge);
  if (unreadable.length) reportUnreadable(unreadable);
}

export function useChatDrop(addFiles: (files: File[]) => void) {
  const counter = useRef(0);
  const [webOver, setWebOver] = useState(false);
  const [nativeOver, setNativeOver] = useState(false);
  const add = useRef(addFiles);
  add.current = addFiles;

  useNativeDrop({
    enter: () => setNativeOver(true),
    over: () => setNativeOver(true),
    leave: () => setNativeOver(false),
    drop: (payload) => {
      setNativeOver(false);
      const { paths } = parseNativeDrop(payload);
      if (!paths.length) return;
      void readDroppedPaths(paths).then(({ files, unreadable, tooLarge }) => {
        if (files.length) add.current(files);
        if (tooLarge.length) reportTooLarge(tooLarge);
        if (!files.length && unreadable.length) reportUnreadable(unreadable);
      });
    },
  });

  const onDragEnter = useCallback((e: DragEvent) => {
    if (!isFileDrag(e.dataTransfer?.types)) return;
    e.preventDefault();
    counter.current += 1;
    setWebOver(true);
  }, []);

  const onDragOver = useCallback((e: DragEvent) => {
    if (!isFileDrag(e.dataTransfer?.types)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  }, []);

  const onDragLeave = useCallback((e: DragEvent) => {
    if (!isFileDrag(e.dataTransfer?.types)) return;
    counter.current = Math.max(0, counter.current - 1);
    if (counter.current === 0) setWebOver(false);
  }, []);

  const onDrop = useCallback((e: DragEvent) => {
    if (!isFileDrag(e.dataTransfer?.types)) return;
    e.preventDefault();
    counter.current = 0;
    setWebOver(false);
    void readDrop(e.dataTransfer).then((content) => takeDrop(content, add.current));
  }, []);

  return { over: webOver || nativeOver, handlers: { onDragEnter, onDragOver, onDragLeave, onDrop } };
}
