// Dropped file addresses and native drop paths, read from disk through the desktop shell
// (the composer's attachments and the folder tree's uploads alike).
import { isDesktop } from './ipc';

const readFile = async (path: string) => (await import('./fs')).readFile(path);

const TYPES: Record<string, string> = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', bmp: 'image/bmp',
  avif: 'image/avif', svg: 'image/svg+xml', pdf: 'application/pdf', txt: 'text/plain', md: 'text/markdown',
  csv: 'text/csv', json: 'application/json', html: 'text/html',
};

/** "file:///C:/a%20b.txt" → "C:/a b.txt"; "file:///home/x.md" → "/home/x.md". */
export function pathOfFileAddress(address: string): string {
  let path = address.replace(/^file:\/\//i, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    // A stray "%" that is no escape stays as written.
  }
  return /^\/[A-Za-z]:/.test(path) ? path.slice(1) : path;
}

export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function typeOfFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  const extension = name.slice(dot + 1).toLowerCase();
  return dot >= 0 && Object.hasOwn(TYPES, extension) ? TYPES[extension] : '';
}

export interface ReadResult {
  files: File[];
  unreadable: string[];
  /** Names of files the shell refused for their size (above what an attachment may be). */
  tooLarge: string[];
}

/** The shell's refusal of a file above its read limit. */
function isTooLarge(error: unknown): boolean {
  return error instanceof Error && error.message.startsWith('file too large');
}

export type ReadBytes = (path: string) => Promise<Uint8Array | null>;

/**
 * Reads each path (a "file://" address is decoded first; a native path is taken as it is).
 * Outside the desktop shell nothing can be read.
 */
export async function readDroppedPaths(
  paths: readonly string[], read: ReadBytes = readFile, desktop: boolean = isDesktop(),
): Promise<ReadResult> {
  // One at a time: each read holds a whole file in memory, in the shell and here.
  const result: ReadResult = { files: [], unreadable: [], tooLarge: [] };
  for (const raw of paths) {
    const path = /^file:\/\//i.test(raw) ? pathOfFileAddress(raw) : raw;
    if (!desktop || !path) {
      result.unreadable.push(raw);
      continue;
    }
    try {
      const bytes = await read(path);
      if (!bytes) {
        result.unreadable.push(raw);
        continue;
      }
      const name = fileNameOf(path);
      result.files.push(new File([bytes as Uint8Array<ArrayBuffer>], name, { type: typeOfFileName(name) }));
    } catch (error) {
      if (isTooLarge(error)) result.tooLarge.push(fileNameOf(path));
      else result.unreadable.push(raw);
    }
  }
  return result;
}
