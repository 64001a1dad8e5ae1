import { describe, expect, it } from 'vitest';
import { acceptsDrop, parsePayload, type DragFacts } from './drag';
import { parseExpanded } from './expansion';
import { flattenRows, flattenTree } from './flatten';
import { childrenMap, subtreeOf } from './order';
import { ROOT_KEY, TREE_DRAG_TYPE, type TreeFile, type TreeFolder } from './types';

const folder = (id: string, parentId: string | null, name = id): TreeFolder => ({ id, parentId, name });
const file = (id: string, folderId: string | null, name = id): TreeFile => ({ id, folderId, name });
const keys = (rows: ReturnType<typeof flattenTree>) => rows.map((r) => `${r.key}@${r.depth}`);

describe('ordering', () => {
  it('compares names numerically, ignoring case: B, a, A2, A10 list as a, A2, A10, B', () => {
    const map = childrenMap([folder('1', null, 'B'), folder('2', null, 'a'), folder('3', null, 'A2'), folder('4', null, 'A10')]);
    expect(map.get(ROOT_KEY)!.map((f) => f.name)).toEqual(['a', 'A2', 'A10', 'B']);
  });
  it('sorts files the same way, after the subfolders', () => {
    const rows = flattenTree({
      children: childrenMap([folder('z', null, 'zeta')]),
      expanded: new Set(),
      filesOf: () => [file('r10', null, 'Report 10.pdf'), file('r2', null, 'report 2.pdf'), file('e', null, 'Éclair.txt')],
    });
    expect(rows.map((r) => (r.kind === 'folder' ? r.folder.name : r.kind === 'file' ? r.file.name : r.kind)))
      .toEqual(['zeta', 'Éclair.txt', 'report 2.pdf', 'Report 10.pdf']);
  });
  it('a subtree holds the folder and all below it, and survives a parent loop', () => {
    const map = childrenMap([folder('x', null), folder('c', 'x'), folder('g', 'c'), folder('o', null), folder('l1', 'l2'), folder('l2', 'l1')]);
    expect([...subtreeOf('x', map)].sort()).toEqual(['c', 'g', 'x']);
    expect([...subtreeOf('l1', map)].sort()).toEqual(['l1', 'l2']);
  });
});

describe('flattenTree', () => {
  const children = childrenMap([folder('a', null), folder('b', 'a'), folder('c', null)]);
  it('shows nothing of a collapsed folder', () => {
    expect(keys(flattenTree({ children, expanded: new Set(), filesOf: () => [] }))).toEqual(['f:a@0', 'f:c@0']);
  });
  it('an expanded folder shows subfolders, then a loading row, then its files once they arrive', () => {
    const loading = flattenTree({ children, expanded: new Set(['a']), filesOf: (id) => (id === 'a' ? undefined : []), isLoading: () => true });
    expect(keys(loading)).toEqual(['f:a@0', 'f:b@1', 'l:a@1', 'f:c@0']);
    const loaded = flattenTree({ children, expanded: new Set(['a']), filesOf: (id) => (id === 'a' ? [file('d1', 'a')] : []) });
    expect(keys(loaded)).toEqual(['f:a@0', 'f:b@1', 'd:d1@1', 'f:c@0']);
  });
  it('a list not loaded and not loading shows no row', () => {
    expect(keys(flattenTree({ children, expanded: new Set(['a']), filesOf: () => undefined }))).toEqual(['f:a@0', 'f:b@1', 'f:c@0']);
  });
  it('puts the new-folder editor after the subfolders and before the files', () => {
    const rows = flattenTree({ children, expanded: new Set(['a']), creatingIn: 'a', filesOf: (id) => (id === 'a' ? [file('d1', 'a')] : []) });
    expect(keys(rows)).toEqual(['f:a@0', 'f:b@1', 'new:a@1', 'd:d1@1', 'f:c@0']);
    expect(keys(flattenTree({ children, expanded: new Set(), creatingIn: null }))).toEqual(['f:a@0', 'f:c@0', `new:${ROOT_KEY}@0`]);
  });
  it('with a root row, the content sits one level down and shows only when the root is expanded', () => {
    expect(keys(flattenTree({ children, expanded: new Set(), showRoot: true, foldersOnly: true }))).toEqual(['root@0']);
    expect(keys(flattenTree({ children, expanded: new Set([ROOT_KEY, 'a']), showRoot: true, foldersOnly: true, filesOf: () => [file('x', null)] })))
      .toEqual(['root@0', 'f:a@1', 'f:b@2', 'f:c@1']);
  });
});

describe('flattenRows', () => {
  it('finds every row by position and by key across folder rows, empty lists and kept file lists', () => {
    const children = childrenMap([folder('a', null), folder('b', 'a'), folder('e', null), folder('c', null)]);
    const lists: Record<string, TreeFile[]> = { root: [file('r1', null), file('r2', null)], a: [file('a1', 'a')], b: [], e: [], c: [file('c1', 'c'), file('c2', 'c'), file('c3', 'c')] };
    const rows = flattenRows({ children, expanded: new Set(['a', 'b', 'c', 'e']), creatingIn: 'b', filesOf: (id) => lists[id ?? 'root'] });
    const all = rows.toArray();
    expect(keys(all)).toEqual(['f:a@0', 'f:b@1', 'new:b@2', 'd:a1@1', 'f:c@0', 'd:c1@1', 'd:c2@1', 'd:c3@1', 'f:e@0', 'd:r1@0', 'd:r2@0']);
    expect(rows.length).toBe(all.length);
    all.forEach((row, i) => {
      expect(rows.at(i)).toBe(row);
      expect(rows.indexOf(row.key)).toBe(i);
    });
    expect([rows.at(-1), rows.at(all.length), rows.indexOf('d:missing')]).toEqual([undefined, undefined, -1]);
  });
});

describe('acceptsDrop', () => {
  // x (at the root) holds c, which holds g; o is another root folder.
  const map = childrenMap([folder('x', null), folder('c', 'x'), folder('g', 'c'), folder('o', null)]);
  const draggingX = { kind: 'folder' as const, id: 'x', parentId: null, subtree: subtreeOf('x', map) };
  const draggingC = { kind: 'folder' as const, id: 'c', parentId: 'x', subtree: subtreeOf('c', map) };
  const draggingFile = { kind: 'file' as const, id: 'd', parentId: 'o' };
  const base: DragFacts = { types: [TREE_DRAG_TYPE, 'text/plain'], dragged: draggingX, hasFilesDrop: true, hasDropInto: true, disabled: new Set() };
  const cases: Array<[string, string | null, Partial<DragFacts>, boolean]> = [
    ['a folder onto another folder', 'o', {}, true],
    ['a folder onto itself', 'x', {}, false],
    ['a folder onto its grandchild', 'g', {}, false],
    ['a root folder onto the root (its own parent)', null, {}, false],
    ['a nested folder onto its own parent', 'x', { dragged: draggingC }, false],
    ['a nested folder up to the root', null, { dragged: draggingC }, true],
    ['a file onto its own folder (the move changes nothing)', 'o', { dragged: draggingFile }, true],
    ['onto a disabled folder', 'o', { disabled: new Set(['o']) }, false],
    ['without a drop-into callback', 'o', { hasDropInto: false }, false],
    ['a drag without the private type', 'o', { types: ['text/plain'] }, false],
    ['a drag from elsewhere with the private type', 'g', { dragged: null }, true],
    ['system files with a files-drop callback', 'g', { types: ['Files'] }, true],
    ['system files without one', 'o', { types: ['Files'], hasFilesDrop: false }, false],
  ];
  it.each(cases)('%s', (_name, target, facts, expected) => {
    expect(acceptsDrop(target, { ...base, ...facts })).toBe(expected);
  });
});

describe('parsePayload', () => {
  it.each([
    ['{"kind":"folder","id":"f1"}', { kind: 'folder', id: 'f1' }],
    ['{"kind":"file","id":"d1","extra":1}', { kind: 'file', id: 'd1' }],
    ['{"kind":"link","id":"x"}', null],
    ['{"kind":"file","id":7}', null],
    ['["file","d1"]', null],
    ['not json', null],
    ['null', null],
  ])('%s', (text, expected) => {
    expect(parsePayload(text)).toEqual(expected);
  });
});

describe('parseExpanded', () => {
  it.each([
    ['["f1",3,null]', ['f1']],
    ['not json', []],
    ['{"f1":true}', []],
    [null, []],
  ])('%s', (text, expected) => {
    expect([...parseExpanded(text)]).toEqual(expected);
  });
});
