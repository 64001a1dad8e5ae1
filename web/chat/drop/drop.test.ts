import { describe, expect, it } from 'vitest';
import { fileNameOf, pathOfFileAddress, readDroppedPaths, typeOfFileName } from '@/bridge';
import { isFileDrag, readDrop, type DropData } from './readDrop';

const file = (name: string) => new File(['x'], name);
const fileItem = (f: File, directory = false) => ({
  kind: 'file', type: f.type, getAsFile: () => f, getAsString: () => undefined,
  webkitGetAsEntry: () => ({ isDirectory: directory, name: f.name }),
});
const stringItem = (type: string, value: string) => ({
  kind: 'string', type, getAsFile: () => null, getAsString: (cb: (s: string) => void) => setTimeout(() => cb(value), 0),
});
const drop = (parts: { items?: unknown[]; files?: File[]; data?: Record<string, string> }): DropData => ({
  items: (parts.items ?? []) as DropData['items'],
  files: parts.files ?? [],
  getData: (type) => parts.data?.[type] ?? '',
});

describe('drop reading', () => {
  it('counts only drags that may carry files', () => {
    expect(isFileDrag(['Files'])).toBe(true);
    expect(isFileDrag(['text/plain', 'text/uri-list'])).toBe(true);
    expect(isFileDrag(['application/x-moz-file'])).toBe(true);
    expect(isFileDrag(['text/plain', 'application/x-brivan-tree'])).toBe(false);
  });

  it('splits a folder and a file dropped together', async () => {
    const result = await readDrop(drop({ items: [fileItem(file('Reports'), true), fileItem(file('a.pdf'))] }));
    expect(result.folders).toEqual(['Reports']);
    expect(result.files.map((f) => f.name)).toEqual(['a.pdf']);
  });

  it('falls back to the file list, then the file lines of the URI list', async () => {
    expect((await readDrop(drop({ files: [file('b.txt')] }))).files.map((f) => f.name)).toEqual(['b.txt']);
    const uris = await readDrop(drop({ data: { 'text/uri-list': '# comment\r\n file:///tmp/a.txt \r\nhttps://x.test/\r\nfile:///tmp/b.md' } }));
    expect(uris.addresses).toEqual(['file:///tmp/a.txt', 'file:///tmp/b.md']);
  });

  it('reads only the URI list among string items; addresses inside dropped HTML or text are never harvested', async () => {
    const result = await readDrop(drop({
      items: [
        stringItem('text/html', '<a href="file:///home/u/.ssh/id_rsa">x</a><img src=\'file:///home/u/y.png\'>'),
        stringItem('text/plain', 'file:///home/u/secret.txt\nplain words'),
        stringItem('text/uri-list', '# picked\r\nfile:///home/u/picked.pdf\r\nfile:///home/u/picked.pdf'),
      ],
    }));
    expect(result.addresses).toEqual(['file:///home/u/picked.pdf']);
    const htmlOnly = await readDrop(drop({
      items: [stringItem('text/html', '<img src="file:///etc/passwd">')],
      data: { 'text/html': '<img src="file:///etc/passwd">' },
    }));
    expect(htmlOnly.addresses).toEqual([]);
  });
});

describe('file addresses', () => {
  it.each([
    ['file:///home/u/My%20Report.pdf', '/home/u/My Report.pdf'],
    ['file:///C:/Users/u/a%C3%A9.txt', 'C:/Users/u/aé.txt'],
    ['file:///tmp/100%.txt', '/tmp/100%.txt'],
  ])('%s → %s', (address, path) => {
    expect(pathOfFileAddress(address)).toBe(path);
  });

  it('names by the last segment and types by extension', () => {
    expect(fileNameOf('C:\\Users\\u\\scan.JPEG')).toBe('scan.JPEG');
    expect(typeOfFileName('scan.JPEG')).toBe('image/jpeg');
    expect(typeOfFileName('notes.md')).toBe('text/markdown');
    expect(typeOfFileName('data.csv')).toBe('text/csv');
    expect(typeOfFileName('drawing.svg')).toBe('image/svg+xml');
    expect(typeOfFileName('archive.tar.gz')).toBe('');
    expect(typeOfFileName('README')).toBe('');
  });

  it('reads what it can in drop order and reports the rest', async () => {
    const disk: Record<string, string> = { '/tmp/a b.txt': 'A', '/tmp/c.png': 'C' };
    const read = async (p: string) => (p in disk ? new TextEncoder().encode(disk[p]) : Promise.reject(new Error('ENOENT')));
    const result = await readDroppedPaths(['file:///tmp/a%20b.txt', '/tmp/missing.pdf', '/tmp/c.png'], read, true);
    expect(result.files.map((f) => [f.name, f.type])).toEqual([['a b.txt', 'text/plain'], ['c.png', 'image/png']]);
    expect(await result.files[0].text()).toBe('A');
    expect(result.unreadable).toEqual(['/tmp/missing.pdf']);
  });

  it('reads one file at a time and tells files refused for their size apart', async () => {
    let reading = 0;
    let most = 0;
    const read = async (p: string) => {
      reading += 1;
      most = Math.max(most, reading);
      await Promise.resolve();
      reading -= 1;
      if (p.endsWith('big.iso')) throw new Error('file too large: /tmp/big.iso is larger than the 100 MB limit');
      if (p.endsWith('fifo')) throw new Error('not a regular file: /tmp/fifo');
      return new Uint8Array([1]);
    };
    const result = await readDroppedPaths(['/tmp/a.txt', '/tmp/big.iso', '/tmp/fifo', '/tmp/b.txt'], read, true);
    expect(most).toBe(1);
    expect(result.files.map((f) => f.name)).toEqual(['a.txt', 'b.txt']);
    expect(result.tooLarge).toEqual(['big.iso']);
    expect(result.unreadable).toEqual(['/tmp/fifo']);
  });

  it('reads nothing outside the desktop shell', async () => {
    const result = await readDroppedPaths(['file:///tmp/a.txt'], async () => new Uint8Array(1), false);
    expect(result).toEqual({ files: [], unreadable: ['file:///tmp/a.txt'], tooLarge: [] });
  });
});
