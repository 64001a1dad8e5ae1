// Image bytes of the chat as in-memory object addresses, keyed by "source/id": one fetch per image
// however many places show it, and one reduced copy per image for the thread. An address is
// revoked a while after the last place showing it is gone, and at once on sign-in and sign-out.
import { registerReset } from '@/session';
import { conversationsApi } from '../api';
import { makeThumbnail } from './thumbnail';

interface Entry {
  raw?: string;
  /** The raw bytes behind `raw`: a save reuses them (the interface's policy refuses fetching blob: addresses). */
  blob?: Blob;
  thumb?: string;
  rawLoading?: Promise<string>;
  thumbLoading?: Promise<string>;
  holders: number;
  release?: ReturnType<typeof setTimeout>;
}

/** Long enough that scrolling back or opening the lightbox again finds the image still there. */
export const RELEASE_AFTER_MS = 60_000;

const entries = new Map<string, Entry>();

export const imageKey = (source: string, id: string) => `${source}/${id}`;

function entry(key: string): Entry {
  let e = entries.get(key);
  if (!e) {
    e = { holders: 0 };
    entries.set(key, e);
  }
  return e;
}

export function cachedImage(source: string, id: string, thumb: boolean): string | undefined {
  const e = entries.get(imageKey(source, id));
  return thumb ? e?.thumb : e?.raw;
}

/** The raw image's bytes when they are held. */
export function cachedImageBytes(source: string, id: string): Blob | undefined {
  return entries.get(imageKey(source, id))?.blob;
}

/** The raw image's address; a failure caches nothing, so a later display tries again. */
export function loadRawImage(source: string, id: string): Promise<string> {
  const key = imageKey(source, id);
  const e = entry(key);
  if (e.raw) return Promise.resolve(e.raw);
  if (!e.rawLoading) {
    e.rawLoading = conversationsApi
      .previewRaw(source, id)
      .then((blob) => {
        const url = URL.createObjectURL(blob);
        if (entries.get(key) !== e) {
          URL.revokeObjectURL(url);
          throw new Error('image cache was cleared');
        }
        e.raw = url;
        e.blob = blob;
        return url;
      })
      .finally(() => {
        e.rawLoading = undefined;
        scheduleRelease(key, e);
      });
  }
  return e.rawLoading;
}

/** The thumbnail's address (the raw one when the image is small or cannot be reduced). */
export function loadThumbnail(source: string, id: string): Promise<string> {
  const key = imageKey(source, id);
  const e = entry(key);
  if (e.thumb) return Promise.resolve(e.thumb);
  if (!e.thumbLoading) {
    e.thumbLoading = loadRawImage(source, id)
      .then(makeThumbnail)
      .then((url) => {
        if (entries.get(key) !== e || !e.raw) {
          if (url.startsWith('blob:') && url !== e.raw) URL.revokeObjectURL(url);
          throw new Error('image cache was cleared');
        }
        e.thumb = url;
        return url;
      })
      .finally(() => {
        e.thumbLoading = undefined;
      });
  }
  return e.thumbLoading;
}

/** Marks the image as shown; the returned function marks it gone. */
export function retainImage(source: string, id: string): () => void {
  const key = imageKey(source, id);
  const e = entry(key);
  e.holders += 1;
  clearTimeout(e.release);
  e.release = undefined;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    e.holders -= 1;
    scheduleRelease(key, e);
  };
}

function scheduleRelease(key: string, e: Entry) {
  if (e.holders > 0 || e.release || e.rawLoading || e.thumbLoading) return;
  e.release = setTimeout(() => {
    e.release = undefined;
    if (e.holders > 0 || e.rawLoading || e.thumbLoading || entries.get(key) !== e) return;
    revoke(e);
    entries.delete(key);
  }, RELEASE_AFTER_MS);
}

function revoke(e: Entry) {
  clearTimeout(e.release);
  if (e.thumb && e.thumb !== e.raw) URL.revokeObjectURL(e.thumb);
  if (e.raw) URL.revokeObjectURL(e.raw);
  e.raw = e.thumb = e.blob = undefined;
}

/** Forgets every image (sign-in, sign-out): one user's pictures never show for the next. */
export function clearImageCache(): void {
  for (const e of entries.values()) revoke(e);
  entries.clear();
}

registerReset(clearImageCache);
