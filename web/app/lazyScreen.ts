import { createElement, lazy, type ComponentType } from 'react';

/** A screen loaded on first visit, picked by its export name. */
export function lazyScreen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}

/** A screen that animates: loaded together with the animation library's root, and drawn inside it. */
export function lazyMotionScreen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  return lazy(() =>
    Promise.all([import('@/frame/motion/MotionRoot'), load()]).then(([{ MotionRoot }, module]) => ({
      default: () => createElement(MotionRoot, null, createElement(module[name])),
    })),
  );
}
