import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { TREE_STORAGE_PREFIX } from './expansion';
import { useTreeListing, type ListedItem } from './useTreeListing';
import type { TreeFile } from './types';

interface Item extends ListedItem { status: string }

// Folders a, b and c at the root, all expanded; each list holds two items.
const folders = ['a', 'b', 'c'].map((id) => ({ id, parent_id: null, name: id.toUpperCase() }));
let lists: Record<string, Item[]>;
const item = (id: string, folder: string | null, status = 'ready'): Item => ({ id, folder_id: folder, filename: `${id}.txt`, status });

function setup() {
  lists = {
    '': [item('r1', null), item('r2', null)],
    a: [item('a1', 'a'), item('a2', 'a')],
    b: [item('b1', 'b'), item('b2', 'b')],
    c: [item('c1', 'c'), item('c2', 'c')],
  };
  localStorage.setItem(`${TREE_STORAGE_PREFIX}test`, JSON.stringify(['a', 'b', 'c']));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  const row = vi.fn((i: Item): TreeFile => ({ id: i.id, folderId: i.folder_id ?? null, name: i.filename }));
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  const hook = renderHook(() => useTreeListing<(typeof folders)[number], Item>({
    expansionName: 'test',
    foldersKey: ['t', 'folders'],
    fetchFolders: async () => ({ items: folders }),
    listKey: (folderId) => ['t', 'list', folderId ?? 'root'],
    // A copy per answer, as a server sends: equal content, new objects.
    fetchList: async (folderId) => ({ items: structuredClone(lists[folderId ?? '']) }),
    pollMs: 3000,
    hasPending: () => false,
    folderCount: () => 0,
    row,
  }), { wrapper });
  return { client, row, hook };
}

afterEach(() => localStorage.clear());

describe('useTreeListing row cache', () => {
  it('a folder toggled elsewhere rebuilds no row of the lists that stay open', async () => {
    const { row, hook } = setup();
    await waitFor(() => expect(hook.result.current.filesOf('c')).toHaveLength(2));
    const before = { root: hook.result.current.filesOf(null), a: hook.result.current.filesOf('a'), c: hook.result.current.filesOf('c') };
    row.mockClear();

    // Closing a drops its list from the middle of the open ones: the lists after it must keep their rows.
    act(() => hook.result.current.expansion.toggle('a'));
    await waitFor(() => expect(hook.result.current.filesOf('a')).toBeUndefined());
    expect(hook.result.current.filesOf(null)).toBe(before.root);
    expect(hook.result.current.filesOf('c')).toBe(before.c);
    // Reopening a answers from the cache: its rows are the ones it had.
    act(() => hook.result.current.expansion.toggle('a'));
    await waitFor(() => expect(hook.result.current.filesOf('a')).toHaveLength(2));
    expect(hook.result.current.filesOf('a')).toBe(before.a);
    expect(hook.result.current.filesOf('c')).toBe(before.c);
    expect(row).not.toHaveBeenCalled();
    expect(hook.result.current.items.byId.get('c2')?.filename).toBe('c2.txt');
  });

  it('a list that answers again with one item changed rebuilds that item alone', async () => {
    const { client, row, hook } = setup();
    await waitFor(() => expect(hook.result.current.filesOf('c')).toHaveLength(2));
    const kept = hook.result.current.filesOf('c')![1];
    row.mockClear();

    lists.c = [item('c1', 'c', 'error'), item('c2', 'c')];
    await act(() => client.invalidateQueries({ queryKey: ['t', 'list'] }));
    await waitFor(() => expect(row).toHaveBeenCalled());
    expect(row.mock.calls.map(([i]) => `${i.id}:${i.status}`)).toEqual(['c1:error']);
    expect(hook.result.current.filesOf('c')![1]).toBe(kept);
    expect(hook.result.current.items.byId.get('c1')?.status).toBe('error');
  });
});
