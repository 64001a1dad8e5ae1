import type { UploadItem } from './types';

// The slice of the file-system entry interfaces a drop exposes (Chromium and WebKit alike).
interface Entry {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
}
interface FileEntry extends Entry {
  file(success: (file: File) => void, failure?: (error: unknown) => void): void;
}
interface DirectoryEntry extends Entry {
  createReader(): { readEntries(success: (entries: Entry[]) => void, failure?: (error: unknown) => void): void };
}

type DropItem = Pick<DataTransferItem, 'kind' | 'getAsFile'> & { webkitGetAsEntry?: () => Entry | null };

export interface DroppedData {
  items?: ArrayLike<DropItem> | null;
  files?: ArrayLike<File> | null;
}

const isFileEntry = (e: Entry): e is FileEntry => e.isFile && typeof (e as FileEntry).file === 'function';
const isDirectoryEntry = (e: Entry): e is DirectoryEntry =>
  e.isDirectory && typeof (e as DirectoryEntry).createReader === 'function';

/** The path of a file as the platform knows it (folder picks and some drops), else its name. */
function ownPath(file: File): string {
  const relative = (file as File & { webkitRelativePath?: string }).webkitRelativePath;
  return relative ? relative : file.name;
}

const join = (parent: string, name: string) => (parent ? `${parent}/${name}` : name);

function readFile(entry: FileEntry): Promise<File | null> {
  return new Promise((resolve) => {
    try {
      entry.file(resolve, () => resolve(null));
    } catch {
      resolve(null);
    }
  });
}

function readBatch(reader: ReturnType<DirectoryEntry['createReader']>): Promise<Entry[]> {
  return new Promise((resolve) => {
    try {
      reader.readEntries(resolve, () => resolve([]));
    } catch {
      resolve([]);
    }
  });
}

async function readEntry(entry: Entry, parent: string, out: UploadItem[]): Promise<void> {
  if (isFileEntry(entry)) {
    const file = await readFile(entry);
    if (file) out.push({ file, relPath: join(parent, entry.name) });
    return;
  }
  if (!isDirectoryEntry(entry)) return;
  const path = join(parent, entry.name);
  // A reader hands out its children in batches (100 at a time in Chromium) until one comes back empty.
  const reader = entry.createReader();
  const children: Entry[] = [];
  for (;;) {
    const batch = await readBatch(reader);
    if (batch.length === 0) break;
    children.push(...batch);
  }
  for (const child of children) await readEntry(child, path, out);
}

/**
 * The files of a drop, folders read recursively. The drop's items can only be read while the
 * drop event runs, so they are taken synchronously here; folders are walked afterwards.
 */
export function collectDroppedFiles(data: DroppedData | null | undefined): Promise<UploadItem[]> {
  const entries: Entry[] = [];
  const loose: File[] = [];
  for (const item of Array.from(data?.items ?? [])) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry?.() ?? null;
    if (entry && (isFileEntry(entry) || isDirectoryEntry(entry))) {
      entries.push(entry);
      continue;
    }
    const file = item.getAsFile();
    if (file) loose.push(file);
  }
  const listed = entries.length === 0 && loose.length === 0 ? Array.from(data?.files ?? []) : [];

  return (async () => {
    const out: UploadItem[] = loose.map((file) => ({ file, relPath: file.name }));
    for (const file of listed) out.push({ file, relPath: ownPath(file) });
    for (const entry of entries) await readEntry(entry, '', out);
    return out;
  })();
}

/** Opens a hidden file input, resolves once with its files (none when the user cancels). */
function pick(configure: (input: HTMLInputElement) => void, toItem: (file: File) => UploadItem): Promise<UploadItem[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.style.display = 'none';
    configure(input);
    let settled = false;
    const finish = (items: UploadItem[]) => {
      if (settled) return;
      settled = true;
      input.remove();
      resolve(items);
    };
    input.addEventListener('change', () => finish(Array.from(input.files ?? []).map(toItem)));
    input.addEventListener('cancel', () => finish([]));
    document.body.appendChild(input);
    input.click();
  });
}

/** The platform's folder picker: one item per file, paths starting with the chosen folder's name. */
export function pickFolder(): Promise<UploadItem[]> {
  return pick(
    (input) => {
      input.setAttribute('webkitdirectory', '');
      input.setAttribute('directory', '');
    },
    (file) => ({ file, relPath: ownPath(file) }),
  );
}

/** The platform's multi-file picker; each file lands where it is dropped, under its bare name. */
export function pickFiles(): Promise<UploadItem[]> {
  // A fresh input each time, so choosing the same files again still reports a change.
  return pick(() => {}, (file) => ({ file, relPath: file.name }));
}
