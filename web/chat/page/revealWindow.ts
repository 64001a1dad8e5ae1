// A long thread opens on its last messages at once; earlier ones are added above in small
// batches while the page is idle (or at once when the reader scrolls up to them), with the
// scroll position kept so nothing on screen moves.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

export const FIRST_WINDOW = 12;
export const BATCH = 8;
const NEAR_TOP_PX = 1200;

type Idle = (cb: () => void) => () => void;

const whenIdle: Idle = (cb) => {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(cb, { timeout: 400 });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(cb, 30);
  return () => clearTimeout(timer);
};

/** Index of the first message drawn, for a list of `total` messages. */
export function initialStart(total: number): number {
  return Math.max(0, total - FIRST_WINDOW);
}

export function useRevealWindow(total: number, scroller: RefObject<HTMLElement | null>, paused: boolean) {
  // How many messages at the top are not drawn yet; new ones at the bottom never change it.
  const [hidden, setHidden] = useState<number | null>(null);
  const hiddenCount = hidden ?? initialStart(total);
  const start = Math.min(hiddenCount, Math.max(0, total - 1));
  const anchor = useRef<{ height: number; top: number } | null>(null);

  useEffect(() => {
    if (hidden === null && total > 0) setHidden(initialStart(total));
  }, [hidden, total]);

  const revealMore = useCallback(() => {
    const el = scroller.current;
    if (el) anchor.current = { height: el.scrollHeight, top: el.scrollTop };
    setHidden((h) => Math.max(0, (h ?? 0) - BATCH));
  }, [scroller]);

  // Keep the reader's view where it was when messages appear above it.
  useLayoutEffect(() => {
    const el = scroller.current;
    const before = anchor.current;
    anchor.current = null;
    if (!el || !before) return;
    el.scrollTop = before.top + (el.scrollHeight - before.height);
  }, [start, scroller]);

  useEffect(() => {
    if (start === 0 || paused) return;
    return whenIdle(revealMore);
  }, [start, paused, revealMore]);

  useEffect(() => {
    const el = scroller.current;
    if (!el || start === 0) return;
    const onScroll = () => { if (el.scrollTop < NEAR_TOP_PX) revealMore(); };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [scroller, start, revealMore]);

  /** Draws every message from `index` on (a message asked for by "Show in the conversation"). */
  const revealTo = useCallback((index: number) => {
    const el = scroller.current;
    if (el) anchor.current = { height: el.scrollHeight, top: el.scrollTop };
    setHidden((h) => Math.min(h ?? initialStart(total), Math.max(0, index)));
  }, [scroller, total]);

  return { start, revealTo };
}
