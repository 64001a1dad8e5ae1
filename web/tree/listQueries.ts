import { useEffect, useLayoutEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import {
  hashKey, notifyManager, QueryObserver, useQueryClient, type QueryClient, type QueryKey, type QueryObserverResult,
} from '@tanstack/react-query';

/** What a tree needs of one list's query. */
export interface ListState<T> { data: T | undefined; pending: boolean }

export interface ListQueriesOptions<T> {
  /** The lists wanted now; a list keeps its query while its id stays in. */
  ids: readonly string[];
  keyOf: (id: string) => QueryKey;
  fetch: (id: string, signal: AbortSignal) => Promise<T>;
  /** Polling interval after an answer (false: none). */
  refetchInterval: (data: T | undefined) => number | false;
}

interface Entry<T> {
  id: string;
  hash: string;
  observer: QueryObserver<T>;
  /** The state seen when the entry was made, until its subscription reports. */
  initial: ListState<T>;
  unsubscribe?: () => void;
}

const stateOf = <T>(r: QueryObserverResult<T>): ListState<T> => ({ data: r.data, pending: r.isPending });

/**
 * One query per list for a set of lists that changes a few at a time (a tree's open folders). Opening or
 * closing one costs that list alone: a hook over all of the lists' queries reads every one of them again
 * on every render, and sets all their options again after every change of the set.
 */
export function useListQueries<T>(o: ListQueriesOptions<T>): ReadonlyMap<string, ListState<T>> {
  const client = useQueryClient();
  const latest = useRef(o);
  useLayoutEffect(() => { latest.current = o; });
  const store = useMemo(() => new ListStore<T>(client, latest), [client]);

  const keys = o.ids.map((id) => o.keyOf(id));
  const hashes = keys.map((key) => hashKey(key));
  const signature = o.ids.map((id, i) => `${id}\u0000${hashes[i]}`).join('\u0001');
  // Observers of lists that are new are made while rendering, as a single query's hook makes its own, and
  // subscribed once the render is committed.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the signature stands for the ids, keys and hashes
  const entries = useMemo(() => store.prepare(o.ids, keys, hashes), [store, signature]);
  useEffect(() => store.commit(entries), [store, entries]);
  useEffect(() => () => store.dispose(), [store]);

  const version = useSyncExternalStore(store.subscribe, store.version, store.version);
  return useMemo(() => store.read(entries), [store, entries, version]);
}

class ListStore<T> {
  private readonly entries = new Map<string, Entry<T>>();
  private readonly states = new Map<string, ListState<T>>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;

  constructor(private readonly client: QueryClient, private readonly options: { current: ListQueriesOptions<T> }) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => { this.listeners.delete(listener); };
  };

  version = () => this.changes;

  prepare(ids: readonly string[], keys: readonly QueryKey[], hashes: readonly string[]): Entry<T>[] {
    return ids.map((id, i) => {
      const known = this.entries.get(id);
      if (known && known.hash === hashes[i]) return known;
      const defaulted = this.client.defaultQueryOptions<T, Error, T>({
        queryKey: keys[i],
        queryFn: ({ signal }) => this.options.current.fetch(id, signal),
        refetchInterval: (query) => this.options.current.refetchInterval(query.state.data),
      });
      defaulted._optimisticResults = 'optimistic';
      const observer = new QueryObserver<T>(this.client, defaulted);
      return { id, hash: hashes[i], observer, initial: stateOf(observer.getOptimisticResult(defaulted)) };
    });
  }

  commit(wanted: readonly Entry<T>[]) {
    const keep = new Set(wanted);
    for (const entry of [...this.entries.values()]) {
      if (keep.has(entry)) continue;
      entry.unsubscribe?.();
      entry.unsubscribe = undefined;
      this.entries.delete(entry.id);
      this.states.delete(entry.id);
    }
    for (const entry of wanted) {
      if (entry.unsubscribe) continue;
      this.entries.set(entry.id, entry);
      entry.unsubscribe = entry.observer.subscribe(notifyManager.batchCalls((result) => this.update(entry, result)));
      // The query may have moved on between the render and now (a fetch started or answered).
      this.update(entry, entry.observer.getCurrentResult());
    }
  }

  read(wanted: readonly Entry<T>[]): ReadonlyMap<string, ListState<T>> {
    const out = new Map<string, ListState<T>>();
    for (const entry of wanted) out.set(entry.id, (this.entries.get(entry.id) === entry && this.states.get(entry.id)) || entry.initial);
    return out;
  }

  dispose() {
    for (const entry of this.entries.values()) {
      entry.unsubscribe?.();
      entry.unsubscribe = undefined;
    }
    this.entries.clear();
    this.states.clear();
  }

  private update(entry: Entry<T>, result: QueryObserverResult<T>) {
    if (this.entries.get(entry.id) !== entry) return;
    const before = this.states.get(entry.id) ?? entry.initial;
    if (before.data === result.data && before.pending === result.isPending) {
      // Nothing drawn changes (the query's other fields did): no render.
      this.states.set(entry.id, before);
      return;
    }
    this.states.set(entry.id, stateOf(result));
    this.changes++;
    for (const listener of this.listeners) listener();
  }
}
