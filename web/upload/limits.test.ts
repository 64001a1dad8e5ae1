import { describe, expect, it } from 'vitest';
import { applyIngestLimits, globToPattern, makeUploadBatches } from './limits';
import type { IngestLimits, UploadItem } from './types';

const MiB = 1024 * 1024;

function item(relPath: string, size = 10): UploadItem {
  const name = relPath.split(/[\\/]/).at(-1) ?? relPath;
  const file = new File([], name);
  Object.defineProperty(file, 'size', { value: size });
  return { file, relPath };
}

const limits: IngestLimits = {
  skip_dirs: ['node_modules', '.git'],
  skip_globs: ['*.lock', 'build-?'],
  binary_extensions: ['.EXE', '.png'],
  max_file_bytes: 5 * MiB,
  max_depth: 3,
};

describe('applyIngestLimits', () => {
  const cases: Array<[string, UploadItem, { code: string; detail: string } | null]> = [
    ['three segments pass the depth limit', item('a/b/c.txt'), null],
    ['four segments are too deep', item('a/b/c/d.txt'), { code: 'tooDeep', detail: '3' }],
    ['a skipped folder matches in any case, reported as written', item('src/Node_Modules/x.js'), { code: 'skipDir', detail: 'Node_Modules/' }],
    ['a folder matching a glob is a skipped folder', item('build-1/x.txt'), { code: 'skipDir', detail: 'build-1/' }],
    ['a lock file at the top', item('yarn.lock'), { code: 'skipGlob', detail: '*.lock' }],
    ['a lock file in a folder: globs test single names', item('dir/x.lock'), { code: 'skipGlob', detail: '*.lock' }],
    ['a folder named like a lock file is not a file glob match', item('x.lock/readme.md'), { code: 'skipDir', detail: 'x.lock/' }],
    ['binary extensions compare in lower case', item('setup.exe'), { code: 'binary', detail: '.exe' }],
    ['upper-case extension of the file too', item('Logo.PNG'), { code: 'binary', detail: '.png' }],
    ['a name that is only an extension has none', item('.exe'), null],
    ['above the size limit', item('big.txt', 5 * MiB + 1), { code: 'tooLarge', detail: String(5 * MiB) }],
    ['at the size limit passes', item('edge.txt', 5 * MiB), null],
    ['an empty file', item('empty.txt', 0), { code: 'empty', detail: '' }],
    ['backslashes separate segments', item('a\\b\\c\\d.txt'), { code: 'tooDeep', detail: '3' }],
    ['depth wins over every later rule', item('node_modules/a/b/c.exe'), { code: 'tooDeep', detail: '3' }],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    const { kept, skipped } = applyIngestLimits([input], limits);
    if (expected === null) {
      expect(skipped).toEqual([]);
      expect(kept).toEqual([input]);
    } else {
      expect(kept).toEqual([]);
      expect(skipped).toEqual([{ relPath: input.relPath, ...expected }]);
    }
  });

  it('keeps everything, in order, when the limits could not be loaded', () => {
    const items = [item('node_modules/x.js'), item('a.exe', 0)];
    expect(applyIngestLimits(items, null)).toEqual({ kept: items, skipped: [] });
  });
});

describe('globToPattern', () => {
  const cases: Array<[string, string, boolean]> = [
    ['*.lock', 'yarn.lock', true],
    ['*.lock', 'YARN.LOCK', true],
    ['*.lock', 'yarn.locked', false],
    ['*.lock', 'dir/x.lock', false],
    ['?.txt', 'a.txt', true],
    ['?.txt', 'ab.txt', false],
    ['a+b(1).txt', 'a+b(1).txt', true],
    ['a+b(1).txt', 'aab1.txt', false],
    ['[x].md', '[x].md', true],
    ['[x].md', 'x.md', false],
    ['.DS_Store', '.ds_store', true],
  ];
  it.each(cases)('%s against %s → %s', (glob, name, matches) => {
    expect(globToPattern(glob).test(name)).toBe(matches);
  });

  it('compiles each glob once', () => {
    expect(globToPattern('*.tmp')).toBe(globToPattern('*.tmp'));
  });
});

describe('makeUploadBatches', () => {
  const sizes = (batches: UploadItem[][]) => batches.map((b) => b.map((i) => i.file.size / MiB));
  it('splits 120 small files as 50, 50 and 20', () => {
    const items = Array.from({ length: 120 }, (_, i) => item(`f${i}.txt`));
    const batches = makeUploadBatches(items);
    expect(batches.map((b) => b.length)).toEqual([50, 50, 20]);
    expect(batches.flat()).toEqual(items);
  });
  it.each([
    ['15, 10 and 1 MiB: the second would pass 20 MiB', [15, 10, 1], [[15], [10, 1]]],
    ['a single file over 20 MiB travels alone', [1, 30, 1], [[1], [30], [1]]],
    ['exactly 20 MiB fits one batch', [10, 10, 1], [[10, 10], [1]]],
  ])('%s', (_name, input, expected) => {
    expect(sizes(makeUploadBatches(input.map((mb, i) => item(`f${i}`, mb * MiB))))).toEqual(expected);
  });
  it('nothing to send gives no batch', () => {
    expect(makeUploadBatches([])).toEqual([]);
  });
});
