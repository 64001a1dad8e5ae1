// What a drop on the chat page carries: files, folders (refused), or file addresses to read from disk.

export interface DropContent {
  files: File[];
  /** Names of dropped folders. */
  folders: string[];
  /** "file://" addresses, read through the desktop shell. */
  addresses: string[];
}

const FILE_TYPES = ['Files', 'text/uri-list', 'application/x-moz-file'];
// Only a list of addresses names files the user picked; addresses inside dropped HTML or text
// are content (a web page's images, a pasted document) and are never read from disk.
const URI_LIST = 'text/uri-list';

/** Only drags that may carry files concern the chat page; others are left to whoever wants them. */
export function isFileDrag(types: ArrayLike<string> | null | undefined): boolean {
  return Array.from(types ?? []).some((t) => FILE_TYPES.includes(t));
}

const isFileAddress = (s: string) => s.toLowerCase().startsWith('file://');

/** Every "file://" line of "text/uri-list" texts, once (comment lines start with "#"). */
export function fileAddressesIn(uriLists: readonly string[]): string[] {
  const found = new Set<string>();
  for (const text of uriLists) {
    for (const line of text.split(/\r?\n/)) {
      const trimmed = line.trim();
      if (isFileAddress(trimmed)) found.add(trimmed);
    }
  }
  return [...found];
}

type DropItem = Pick<DataTransferItem, 'kind' | 'type' | 'getAsFile' | 'getAsString'> & {
  webkitGetAsEntry?: () => { isDirectory: boolean; name: string } | null;
};

export interface DropData {
  items?: ArrayLike<DropItem> | null;
  files?: ArrayLike<File> | null;
  getData(type: string): string;
}

/**
 * Reads a drop. Everything is taken from the transfer before this returns a promise: the
 * browser empties it once the drop handler ends; only string items are read later.
 */
export function readDrop(data: DropData): Promise<DropContent> {
  const items = Array.from(data.items ?? []);
  const files: File[] = [];
  const folders: string[] = [];
  for (const item of items) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry?.();
    if (entry?.isDirectory) {
      folders.push(entry.name);
      continue;
    }
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  if (files.length || folders.length) return Promise.resolve({ files, folders, addresses: [] });

  const listed = Array.from(data.files ?? []);
  if (listed.length) return Promise.resolve({ files: listed, folders: [], addresses: [] });

  const fromList = fileAddressesIn([data.getData(URI_LIST) ?? '']);
  if (fromList.length) return Promise.resolve({ files: [], folders: [], addresses: fromList });

  const reads = items
    .filter((item) => item.kind === 'string' && item.type === URI_LIST)
    .map((item) => new Promise<string>((resolve) => item.getAsString((s) => resolve(s ?? ''))));
  return Promise.all(reads).then((texts) => ({ files: [], folders: [], addresses: fileAddressesIn(texts) }));
}
