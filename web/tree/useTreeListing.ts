import { useCallback, useMemo, useRef } from 'react';
import { useQueries, useQuery, type QueryKey, type UseQueryResult } from '@tanstack/react-query';
import { formatNumber } from '@/frame/format';
import { useTreeExpansion } from './expansion';
import type { TreeFile, TreeFolder } from './types';

/** A folder as the servers list it: flat, each with its parent. */
export interface ListedFolder { id: string; parent_id: string | null; name: string }
/** A file of a folder's list (a knowledge document or a project file). */
export interface ListedItem { id: string; folder_id?: string | null; filename: string }
interface ItemList<I> { items: I[] }

export interface TreeListingOptions<F extends ListedFolder, I extends ListedItem> {
  /** Name of the persisted expanded set ("kb.{id}", "project.{id}"). */
  expansionName: string;
  foldersKey: QueryKey;
  fetchFolders: (signal: AbortSignal) => Promise<ItemList<F>>;
  listKey: (folderId: string | null) => QueryKey;
  fetchList: (folderId: string | null, signal: AbortSignal) => Promise<ItemList<I>>;
  /** Polling interval of a list while `hasPending` says some of its items are still on their way. */
  pollMs: number;
  hasPending: (items: I[] | undefined) => boolean;
  /** The trailing count of a folder row (shown above 0). */
  folderCount: (folder: F) => number;
  /** The row of one item; keep it stable (useCallback), rows are rebuilt when it changes. */
  row: (item: I) => TreeFile;
}

/**
 * The data behind an editable folder tree: the flat folder list and the lists of the root and of every
 * expanded folder (polled while work is under way), turned into the rows `FolderTree` draws.
 */
export function useTreeListing<F extends ListedFolder, I extends ListedItem>(o: TreeListingOptions<F, I>) {
  const expansion = useTreeExpansion(o.expansionName);
  const foldersQuery = useQuery({ queryKey: o.foldersKey, queryFn: ({ signal }) => o.fetchFolders(signal), retry: false });
  const folders = useMemo(() => foldersQuery.data?.items ?? [], [foldersQuery.data]);
  const folderById = useMemo(() => new Map(folders.map((f) => [f.id, f])), [folders]);

  // The root and every expanded folder that still exists load their items; the rest cost nothing.
  const visible = useMemo(
    () => [null, ...[...expansion.expanded].filter((id) => folderById.has(id)).sort()] as Array<string | null>,
    [expansion.expanded, folderById],
  );
  const combine = useCallback((results: UseQueryResult<ItemList<I>>[]) => results.map((r) => ({ data: r.data, pending: r.isPending })), []);
  const { listKey, fetchList, hasPending, pollMs } = o;
  const lists = useQueries({
    queries: visible.map((folderId) => ({
      queryKey: listKey(folderId),
      queryFn: ({ signal }: { signal: AbortSignal }) => fetchList(folderId, signal),
      refetchInterval: (query: { state: { data?: ItemList<I> } }) => (hasPending(query.state.data?.items) ? pollMs : false),
    })),
    combine,
  });

  const items = useMemo(() => {
    const byFolder = new Map<string, I[] | undefined>();
    const byId = new Map<string, I>();
    const loading = new Set<string>();
    visible.forEach((folderId, i) => {
      const key = folderId ?? '';
      const list = lists[i]?.data?.items;
      byFolder.set(key, list);
      if (lists[i]?.pending) loading.add(key);
      for (const item of list ?? []) byId.set(item.id, item);
    });
    return { byFolder, byId, loading };
  }, [visible, lists]);

  // Rows of a list are rebuilt only when that list's answer changes, not when another folder opens.
  const rowCache = useRef<{ row: unknown; lists: WeakMap<I[], TreeFile[]> } | null>(null);
  const { row } = o;
  const fileRows = useMemo(() => {
    if (rowCache.current?.row !== row) rowCache.current = { row, lists: new WeakMap() };
    const cache = rowCache.current.lists;
    const rows = new Map<string, TreeFile[] | undefined>();
    for (const [key, list] of items.byFolder) {
      if (!list) {
        rows.set(key, undefined);
        continue;
      }
      let built = cache.get(list);
      if (!built) {
        built = list.map(row);
        cache.set(list, built);
      }
      rows.set(key, built);
    }
    return rows;
  }, [items, row]);
  const filesOf = useCallback((folderId: string | null) => fileRows.get(folderId ?? ''), [fileRows]);
  const isLoading = useCallback((folderId: string | null) => items.loading.has(folderId ?? ''), [items]);

  const { folderCount } = o;
  const treeFolders = useMemo<TreeFolder[]>(() => folders.map((f) => {
    const count = folderCount(f);
    return { id: f.id, parentId: f.parent_id, name: f.name, meta: count > 0 ? formatNumber(count) : undefined };
  }), [folders, folderCount]);

  /** The data props of `FolderTree`. */
  const treeProps = {
    folders: treeFolders, filesOf, isLoading, expanded: expansion.expanded, onToggle: expansion.toggle,
  };
  return { expansion, foldersQuery, folders, folderById, items, filesOf, isLoading, treeFolders, treeProps };
}

export type TreeListing<F extends ListedFolder, I extends ListedItem> = ReturnType<typeof useTreeListing<F, I>>;
