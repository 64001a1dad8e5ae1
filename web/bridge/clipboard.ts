import { invoke, isDesktop } from './ipc';
import { toBytes } from './fs';

export interface ClipboardImage {
  width: number;
  height: number;
  /** Non-premultiplied RGBA, 4 bytes per pixel, rows from the top. */
  rgba: Uint8Array;
}

/** The clipboard's image, or null when there is none (or outside the shell). */
export async function readClipboardImage(): Promise<ClipboardImage | null> {
  if (!isDesktop()) return null;
  let rid: number;
  try {
    rid = await invoke<number>('plugin:clipboard-manager|read_image');
  } catch {
    return null;
  }
  try {
    const size = await invoke<{ width: number; height: number }>('plugin:image|size', { rid });
    const rgba = toBytes(await invoke<ArrayBuffer | Uint8Array | number[]>('plugin:image|rgba', { rid }));
    if (!size || rgba.length !== size.width * size.height * 4) return null;
    return { width: size.width, height: size.height, rgba };
  } catch {
    return null;
  } finally {
    // The shell holds width × height × 4 bytes per image until told to let go.
    void invoke('plugin:resources|close', { rid }).catch(() => undefined);
  }
}
