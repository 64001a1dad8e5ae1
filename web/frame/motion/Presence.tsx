import { isValidElement, useEffect, useState, type ReactNode } from 'react';
import { AnimatePresence } from 'motion/react';
import { EXIT_GRACE_MS } from './tokens';

/**
 * The library's presence, with a limit on every exit: `<Presence>{open && <Panel key="x" />}</Presence>`.
 * Each child key gets a presence of its own, and a presence whose child has left is dropped once
 * its exit ends or the grace has passed, whichever comes first. One child at a time; a new key
 * lets the old one leave while the new one enters.
 */
export function Presence({ children }: { children?: ReactNode }) {
  const child = isValidElement(children) ? children : null;
  const key = child ? String(child.key ?? '') : null;
  const [current, setCurrent] = useState(key);
  const [leaving, setLeaving] = useState<readonly string[]>([]);

  // Adjusted while rendering, so the leaving presence is kept in the very render the child goes.
  if (current !== key) {
    setCurrent(key);
    setLeaving((keys) => {
      const next = keys.filter((k) => k !== key);
      return current !== null && !next.includes(current) ? [...next, current] : next;
    });
  }

  const drop = (gone: string) => setLeaving((keys) => (keys.includes(gone) ? keys.filter((k) => k !== gone) : keys));

  useEffect(() => {
    if (leaving.length === 0) return;
    const timers = leaving.map((gone) => window.setTimeout(() => drop(gone), EXIT_GRACE_MS));
    return () => timers.forEach((timer) => window.clearTimeout(timer));
  }, [leaving]);

  // One list, so a presence keeps its place (and its leaving child) as it moves from shown to leaving.
  const shown = leaving.map((gone) => (
    <AnimatePresence key={`p:${gone}`} onExitComplete={() => drop(gone)}>{null}</AnimatePresence>
  ));
  if (key !== null) shown.push(<AnimatePresence key={`p:${key}`}>{child}</AnimatePresence>);
  return <>{shown}</>;
}
