// Drops from the operating system in the desktop shell. The shell intercepts them, so the page
// gets absolute paths instead of a DataTransfer; for each dropped folder the shell also lists the
// files below it (the page may read files but not list directories).
import { fileNameOf, readDroppedPaths, readFile, typeOfFileName, type NativeDrop, type ReadBytes } from '@/bridge';
import type { UploadItem } from './types';

export interface NativeDropFiles {
  items: UploadItem[];
  /** A dropped folder held more files than the shell lists at once; `items` has the first ones. */
  truncated: boolean;
}

/**
 * Reads what a native drop holds, loose files first and then each folder's files under their
 * paths from the folder's name ("Docs/sub/b.txt"). Files that cannot be read are left out.
 */
export async function collectNativeDrop(drop: NativeDrop, read: ReadBytes = readFile): Promise<NativeDropFiles> {
  const folderPaths = new Set(drop.folders.map((f) => f.path));
  const loose = await readDroppedPaths(drop.paths.filter((p) => !folderPaths.has(p)), read, true);
  const items: UploadItem[] = loose.files.map((file) => ({ file, relPath: file.name }));
  // One file at a time: each read holds the whole file in memory, in the shell and here.
  for (const folder of drop.folders) {
    for (const { path, relPath } of folder.files) {
      try {
        const bytes = await read(path);
        if (!bytes) continue;
        const name = fileNameOf(relPath);
        items.push({ file: new File([bytes as Uint8Array<ArrayBuffer>], name, { type: typeOfFileName(name) }), relPath });
      } catch {
        // Unreadable (gone, no permission, above the shell's read limit): left out, as in a web drop.
      }
    }
  }
  return { items, truncated: drop.folders.some((f) => f.truncated) };
}
