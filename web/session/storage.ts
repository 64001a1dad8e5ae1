import type { PersistOptions, PersistStorage, StorageValue } from 'zustand/middleware';
import { isDesktop, store } from '@/bridge';

/** One key-value storage for every persisted client store. Failures never surface. */
export interface PersistedStorage {
  read(key: string): Promise<string | null>;
  write(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
}

const STORE_FILE = 'brivan.json';

// The shell's key-value file is opened once per run; every store shares the
// outcome, including a failure (then nothing is read or kept for this run).
let opened: Promise<number> | undefined;

function openFile(): Promise<number> {
  opened ??= store.load(STORE_FILE);
  return opened;
}

/** Forgets the opened file; only for tests that simulate a new run. */
export function resetPersistedStorageForTests(): void {
  opened = undefined;
}

const shellStorage: PersistedStorage = {
  async read(key) {
    try {
      const value = await store.get(await openFile(), key);
      return typeof value === 'string' ? value : null;
    } catch {
      return null;
    }
  },
  async write(key, value) {
    try {
      const rid = await openFile();
      await store.set(rid, key, value);
      await store.save(rid);
    } catch {
      // Dropped: the in-memory state stays as it is.
    }
  },
  async remove(key) {
    try {
      const rid = await openFile();
      await store.delete(rid, key);
      await store.save(rid);
    } catch {
      // Dropped.
    }
  },
};

const browserStorage: PersistedStorage = {
  async read(key) {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  async write(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      // Quota or privacy mode: dropped.
    }
  },
  async remove(key) {
    try {
      window.localStorage.removeItem(key);
    } catch {
      // Dropped.
    }
  },
};

function backend(): PersistedStorage {
  return isDesktop() ? shellStorage : browserStorage;
}

export const persistedStorage: PersistedStorage = {
  read: (key) => backend().read(key),
  write: (key, value) => backend().write(key, value),
  remove: (key) => backend().remove(key),
};

const PERSIST_VERSION = 0;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Stored as {state, version: 0}; anything else (corrupt text, another version) reads as nothing. */
function jsonStorage<S>(): PersistStorage<S> {
  const lastWritten = new Map<string, string>();
  // Until a store has read its stored state, writing would replace that state
  // with the initial one; hydration then lays the stored members over anyway.
  const hydrated = new Set<string>();
  return {
    async getItem(name) {
      const text = await persistedStorage.read(name);
      hydrated.add(name);
      if (text === null) return null;
      lastWritten.set(name, text);
      try {
        const parsed: unknown = JSON.parse(text);
        if (!isPlainObject(parsed) || parsed.version !== PERSIST_VERSION || !isPlainObject(parsed.state)) return null;
        return { state: parsed.state as S, version: PERSIST_VERSION };
      } catch {
        return null;
      }
    },
    async setItem(name, value: StorageValue<S>) {
      if (!hydrated.has(name)) return;
      const text = JSON.stringify(value);
      // Non-persisted fields change often; skip writes that would store the same text.
      if (lastWritten.get(name) === text) return;
      lastWritten.set(name, text);
      await persistedStorage.write(name, text);
    },
    async removeItem(name) {
      lastWritten.delete(name);
      await persistedStorage.remove(name);
    },
  };
}

/**
 * A check per persisted member: the file is outside the program's control (edited by hand,
 * written by another version), and a member of the wrong type would break every reader.
 */
export type MemberChecks<P> = { [K in keyof P]?: (value: unknown) => boolean };

/**
 * Lays the stored members over the current state; stored members win, functions are never
 * replaced, and a member that fails its check keeps its initial value.
 */
function mergeMembers<S, P>(stored: unknown, current: S, checks: MemberChecks<P>): S {
  if (!isPlainObject(stored)) return current;
  const next: Record<string, unknown> = { ...(current as Record<string, unknown>) };
  const byName = checks as Record<string, ((value: unknown) => boolean) | undefined>;
  for (const [key, value] of Object.entries(stored)) {
    if (typeof next[key] === 'function') continue;
    const check = byName[key];
    if (check && !check(value)) continue;
    next[key] = value;
  }
  return next as S;
}

export interface PersistExtras<P> {
  /** Checks of the stored members; members without one are taken as they are. */
  checks?: MemberChecks<P>;
  /** Reads only: this window follows a state another window owns and writes. */
  readOnly?: boolean;
}

/** Options every persisted store passes to zustand's `persist`. */
export function persistOptions<S, P = S>(name: string, extras: PersistExtras<P> = {}): PersistOptions<S, P> {
  const storage = jsonStorage<P>();
  return {
    name,
    storage: extras.readOnly ? { ...storage, setItem: async () => undefined, removeItem: async () => undefined } : storage,
    version: PERSIST_VERSION,
    merge: (stored, current) => mergeMembers(stored, current, extras.checks ?? {}),
    // Another version never reaches here (getItem drops it); keep the initial state.
    migrate: () => ({}) as P,
  };
}
