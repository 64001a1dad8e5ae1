import { useCallback, useMemo } from 'react';
import { useQuery, type QueryKey } from '@tanstack/react-query';
import { formatNumber } from '@/frame/format';
import { useTreeExpansion } from './expansion';
import { useListQueries } from './listQueries';
import type { TreeFile, TreeFolder } from './types';

/** A folder as the servers list it: flat, each with its parent. */
export interface ListedFolder { id: string; parent_id: string | null; name: string }
/** A file of a folder's list (a knowledge document or a project file). */
export interface ListedItem { id: string; folder_id?: string | null; filename: string }
interface ItemList<I> { items: I[] }

// One lookup table per list answer, built when an item is first looked up in it.
const indexes = new WeakMap<readonly ListedItem[], Map<string, ListedItem>>();

/**
 * The items of the open lists by id. Built from the lists' own tables, so opening or closing a folder
 * copies none of the other lists' items.
 */
class ItemIndex<I extends ListedItem> {
  constructor(private readonly lists: ReadonlyMap<string, I[] | undefined>) {}

  get(id: string): I | undefined {
    for (const list of this.lists.values()) {
      if (!list) continue;
      let index = indexes.get(list);
      if (!index) {
        index = new Map(list.map((item) => [item.id, item]));
        indexes.set(list, index);
      }
      const found = index.get(id);
      if (found) return found as I;
    }
    return undefined;
  }
}

/** `make` of a key, made once per key while `make` stays the same; another `make` starts afresh. */
function useKeyedMemo<K extends object, V>(make: (key: K) => V): (key: K) => V {
  return useMemo(() => {
    const made = new WeakMap<K, V>();
    return (key: K) => {
      let value = made.get(key);
      if (value === undefined) {
        value = make(key);
        made.set(key, value);
      }
      return value;
    };
  }, [make]);
}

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
  /** The row of one item; keep it stable (useCallback): every row is rebuilt when it changes. */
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
  const { listKey, fetchList, hasPending, pollMs } = o;
  // Asked of every open list whenever one of them answers: answered once per answer, not per item each time.
  const pendingOf = useKeyedMemo<I[], boolean>(hasPending);
  const pendingIn = (list: I[] | undefined) => (list ? pendingOf(list) : hasPending(list));
  // Keyed by folder ('' for the root), so a list keeps its answer, and its rows, while others open and close.
  const lists = useListQueries<ItemList<I>>({
    ids: visible.map((folderId) => folderId ?? ''),
    keyOf: (key) => listKey(key || null),
    fetch: (key, signal) => fetchList(key || null, signal),
    refetchInterval: (data) => (pendingIn(data?.items) ? pollMs : false),
  });

  const items = useMemo(() => {
    const byFolder = new Map<string, I[] | undefined>();
    const loading = new Set<string>();
    for (const [key, list] of lists) {
      byFolder.set(key, list.data?.items);
      if (list.pending) loading.add(key);
    }
    return { byFolder, byId: new ItemIndex(byFolder), loading };
  }, [lists]);

  // Rows are kept per item and per list: a toggle elsewhere rebuilds none, an answer with one item changed
  // rebuilds that item's row alone (the query cache keeps unchanged items as they were).
  const rowOf = useKeyedMemo(o.row);
  const rowsOf = useKeyedMemo(useCallback((list: I[]) => list.map(rowOf), [rowOf]));
  const fileRows = useMemo(() => {
    const rows = new Map<string, TreeFile[] | undefined>();
    for (const [key, list] of items.byFolder) rows.set(key, list && rowsOf(list));
    return rows;
  }, [items, rowsOf]);
  const filesOf = useCallback((folderId: string | null) => fileRows.get(folderId ?? ''), [fileRows]);
  const isLoading = useCallback((folderId: string | null) => items.loading.has(folderId ?? ''), [items]);

  const { folderCount } = o;
  // Folders that come back unchanged in a new answer keep their rows, so the tree does not draw them again.
  const folderRow = useKeyedMemo(useCallback((f: F): TreeFolder => {
    const count = folderCount(f);
    return { id: f.id, parentId: f.parent_id, name: f.name, meta: count > 0 ? formatNumber(count) : undefined };
  }, [folderCount]));
  const treeFolders = useMemo(() => folders.map(folderRow), [folders, folderRow]);

  /** The data props of `FolderTree`. */
  const treeProps = {
    folders: treeFolders, filesOf, isLoading, expanded: expansion.expanded, onToggle: expansion.toggle,
  };
  return { expansion, foldersQuery, folders, folderById, items, filesOf, isLoading, treeFolders, treeProps };
}

export type TreeListing<F extends ListedFolder, I extends ListedItem> = ReturnType<typeof useTreeListing<F, I>>;
