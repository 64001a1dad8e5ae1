import { describe, expect, it } from 'vitest';
import { parseNativeDrop } from '@/bridge';
import { collectNativeDrop } from './nativeDrop';

const disk: Record<string, string> = {
  '/home/me/notes.md': '# notes',
  '/home/me/Docs/a.txt': 'a',
  '/home/me/Docs/sub/b.txt': 'bee',
};
const read = async (path: string) => {
  if (path === '/home/me/Docs/locked.txt') throw new Error('cannot open: permission denied');
  return path in disk ? new TextEncoder().encode(disk[path]) : null;
};

describe('native drops', () => {
  it('reads loose files first, then each folder under paths from its name, leaving out what cannot be read', async () => {
    const drop = parseNativeDrop({
      paths: ['/home/me/Docs', '/home/me/notes.md', '/home/me/gone.txt'],
      position: { x: 10, y: 20 },
      folders: [{
        path: '/home/me/Docs',
        truncated: false,
        files: [
          { path: '/home/me/Docs/a.txt', relPath: 'Docs/a.txt', size: 1 },
          { path: '/home/me/Docs/locked.txt', relPath: 'Docs/locked.txt', size: 3 },
          { path: '/home/me/Docs/sub/b.txt', relPath: 'Docs/sub/b.txt', size: 3 },
        ],
      }],
    });
    const { items, truncated } = await collectNativeDrop(drop, read);
    expect(items.map((i) => [i.relPath, i.file.name, i.file.size])).toEqual([
      ['notes.md', 'notes.md', 7],
      ['Docs/a.txt', 'a.txt', 1],
      ['Docs/sub/b.txt', 'b.txt', 3],
    ]);
    expect(items[0].file.type).toBe('text/markdown');
    expect(await items[2].file.text()).toBe('bee');
    expect(truncated).toBe(false);
  });

  it('says when the shell listed only part of a folder', async () => {
    const { items, truncated } = await collectNativeDrop(
      parseNativeDrop({ paths: ['/home/me/Docs'], folders: [{ path: '/home/me/Docs', truncated: true, files: [{ path: '/home/me/Docs/a.txt', relPath: 'Docs/a.txt' }] }] }),
      read,
    );
    expect(items.map((i) => i.relPath)).toEqual(['Docs/a.txt']);
    expect(truncated).toBe(true);
  });

  it.each([
    [null, { paths: [], folders: [] }],
    [{ paths: 'x', folders: {} }, { paths: [], folders: [] }],
    [{ paths: ['/a', 3, ''], folders: [{ files: [] }, { path: '/a', files: [{ path: '/a/x' }, { path: '/a/y', relPath: 'a/y' }], truncated: 'yes' }] },
      { paths: ['/a'], folders: [{ path: '/a', files: [{ path: '/a/y', relPath: 'a/y' }], truncated: false }] }],
  ])('a malformed payload %j keeps only what is well formed', (payload, expected) => {
    expect(parseNativeDrop(payload)).toEqual(expected);
  });
});
