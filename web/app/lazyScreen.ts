import { lazy, type ComponentType } from 'react';

/** A screen loaded on first visit, picked by its export name. */
export function lazyScreen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}
