import { describe, expect, it } from 'vitest';
import { collectDroppedFiles } from './collect';
import { uploadForm } from './form';

const file = (name: string) => new File(['x'], name);

/** A directory entry whose reader hands out its children `per` at a time, then an empty batch. */
function dir(name: string, children: unknown[], per = 2) {
  return {
    isFile: false, isDirectory: true, name,
    createReader() {
      let at = 0;
      return {
        readEntries(ok: (e: unknown[]) => void) {
          const batch = children.slice(at, at + per);
          at += per;
          queueMicrotask(() => ok(batch));
        },
      };
    },
  };
}
const fileEntry = (name: string, readable = true) => ({
  isFile: true, isDirectory: false, name,
  file(ok: (f: File) => void, fail: (e: unknown) => void) { queueMicrotask(() => (readable ? ok(file(name)) : fail(new Error('gone')))); },
});

describe('collectDroppedFiles', () => {
  it('lists loose files first, then each entry depth first, skipping unreadable files and other kinds', async () => {
    const tree = dir('Docs', [fileEntry('a.txt'), dir('sub', [fileEntry('b.txt'), fileEntry('c.txt')]), fileEntry('bad.txt', false),
      fileEntry('d.txt')]);
    const items = [
      { kind: 'file', getAsFile: () => null, webkitGetAsEntry: () => tree },
      { kind: 'string', getAsFile: () => file('ignored') },
      { kind: 'file', getAsFile: () => file('loose.md'), webkitGetAsEntry: () => null },
    ];
    const result = await collectDroppedFiles({ items, files: [file('listed.txt')] } as never);
    expect(result.map((i) => i.relPath)).toEqual(['loose.md', 'Docs/a.txt', 'Docs/sub/b.txt', 'Docs/sub/c.txt', 'Docs/d.txt']);
  });

  it('falls back to the plain file list, with the platform path when there is one', async () => {
    const nested = file('n.txt');
    Object.defineProperty(nested, 'webkitRelativePath', { value: 'Top/n.txt' });
    const result = await collectDroppedFiles({ items: [], files: [file('p.txt'), nested] });
    expect(result.map((i) => i.relPath)).toEqual(['p.txt', 'Top/n.txt']);
  });

  it('reads the items before returning, so a transfer emptied after the event loses nothing', async () => {
    const items = [{ kind: 'file', getAsFile: () => file('a.txt'), webkitGetAsEntry: () => null }];
    const pending = collectDroppedFiles({ items } as never);
    items.length = 0;
    expect((await pending).map((i) => i.relPath)).toEqual(['a.txt']);
  });
});

describe('uploadForm', () => {
  it('pairs each file with its path, then names the target folder', () => {
    const form = uploadForm([{ file: file('a.txt'), relPath: 'Docs/a.txt' }, { file: file('b.txt'), relPath: 'Docs/sub/b.txt' }], 'f-9');
    expect([...form.entries()].map(([k, v]) => [k, typeof v === 'string' ? v : (v as File).name])).toEqual([
      ['files[]', 'a.txt'], ['paths[]', 'Docs/a.txt'], ['files[]', 'b.txt'], ['paths[]', 'Docs/sub/b.txt'], ['root_folder_id', 'f-9'],
    ]);
  });
  it('sends no target field for the root', () => {
    expect(uploadForm([{ file: file('a.txt'), relPath: 'a.txt' }], null).has('root_folder_id')).toBe(false);
  });
});
