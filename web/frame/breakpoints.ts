import { useCallback, useSyncExternalStore } from 'react';

export const NARROW_QUERY = '(max-width: 767px)';
export const TOUCH_QUERY = '(hover: none) and (pointer: coarse)';

function mediaList(query: string): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
}

/**
 * One watched list per query while anything follows it, with its last answer: every message of a
 * thread asks, and asking the browser anew (a new list, whose answer can make it recompute the
 * page's style) for each of them in each render costs a long thread milliseconds as it opens.
 */
interface Watch {
  list: MediaQueryList;
  matches: boolean;
  listeners: Set<() => void>;
  changed(): void;
}

const watches = new Map<string, Watch>();

function follow(query: string, notify: () => void): () => void {
  let watch = watches.get(query);
  if (!watch) {
    const list = mediaList(query);
    if (!list) return () => undefined;
    const created: Watch = {
      list,
      matches: list.matches,
      listeners: new Set(),
      changed() {
        created.matches = list.matches;
        for (const listener of [...created.listeners]) listener();
      },
    };
    list.addEventListener('change', created.changed);
    watches.set(query, created);
    watch = created;
  }
  const current = watch;
  current.listeners.add(notify);
  return () => {
    current.listeners.delete(notify);
    if (current.listeners.size > 0) return;
    current.list.removeEventListener('change', current.changed);
    if (watches.get(query) === current) watches.delete(query);
  };
}

function currentAnswer(query: string): boolean {
  const watch = watches.get(query);
  return watch ? watch.matches : mediaList(query)?.matches ?? false;
}

/** Follows a media query, re-rendering whenever it starts or stops matching. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback((notify: () => void) => follow(query, notify), [query]);
  return useSyncExternalStore(subscribe, () => currentAnswer(query), () => false);
}

export const useNarrow = () => useMediaQuery(NARROW_QUERY);
export const useTouch = () => useMediaQuery(TOUCH_QUERY);
