import { useCallback, useEffect, useRef, useState } from 'react';
import { persistedStorage } from '@/session/storage';

export const TREE_STORAGE_PREFIX = 'brivan-tree.';

/** The stored text as a set of folder ids; anything unreadable gives an empty set. */
export function parseExpanded(text: string | null): Set<string> {
  if (text === null) return new Set();
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? new Set(value.filter((v): v is string => typeof v === 'string')) : new Set();
  } catch {
    return new Set();
  }
}

export interface TreeExpansion {
  expanded: ReadonlySet<string>;
  toggle(id: string): void;
  expand(id: string): void;
}

/** Expanded folders of one tree, kept across restarts under "brivan-tree." + name; no name keeps nothing. */
export function useTreeExpansion(name: string | null | undefined): TreeExpansion {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const current = useRef(name);
  current.current = name;

  useEffect(() => {
    setExpanded(new Set());
    if (!name) return;
    let stale = false;
    void persistedStorage.read(TREE_STORAGE_PREFIX + name).then((text) => {
      // An answer for a tree the owner has moved away from is dropped.
      if (!stale && current.current === name) setExpanded(parseExpanded(text));
    });
    return () => { stale = true; };
  }, [name]);

  /** Applies a change and writes the whole set back; `update` returns false when nothing changed. */
  const change = useCallback((update: (set: Set<string>) => boolean) => {
    setExpanded((previous) => {
      const next = new Set(previous);
      if (!update(next)) return previous;
      const key = current.current;
      if (key) void persistedStorage.write(TREE_STORAGE_PREFIX + key, JSON.stringify([...next])).catch(() => {});
      return next;
    });
  }, []);

  const toggle = useCallback((id: string) => change((set) => {
    if (!set.delete(id)) set.add(id);
    return true;
  }), [change]);
  const expand = useCallback((id: string) => change((set) => !set.has(id) && Boolean(set.add(id))), [change]);
  return { expanded, toggle, expand };
}
