// A long thread opens on its last messages at once; earlier ones are added above in batches
// while the page is idle (or at once when the reader scrolls up to them), with the scroll
// position kept so nothing on screen moves. Batches render as transitions: React draws them
// in slices between frames, so neither the reader's scrolling nor a new answer waits for them.
import { Component, startTransition, useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';

export const FIRST_WINDOW = 12;
export const BATCH = 16;
const NEAR_TOP_PX = 1600;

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

  useEffect(() => {
    if (hidden === null && total > 0) setHidden(initialStart(total));
  }, [hidden, total]);

  // One batch at a time: a transition asked for again before it lands starts its rendering over,
  // so a reader scrolling at the top (a request per scroll event) would keep it from ever landing.
  const inFlight = useRef(false);
  const revealMore = useCallback(() => {
    if (inFlight.current) return;
    inFlight.current = true;
    startTransition(() => setHidden((h) => Math.max(0, (h ?? 0) - BATCH)));
  }, []);
  useEffect(() => { inFlight.current = false; }, [start]);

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
    setHidden((h) => Math.min(h ?? initialStart(total), Math.max(0, index)));
  }, [total]);

  return { start, revealTo };
}

interface KeeperProps {
  /** Index of the first message drawn. */
  start: number;
  scroller: RefObject<HTMLElement | null>;
  children: ReactNode;
}

/**
 * Keeps the reader's view where it was when messages appear above it. The position is read just
 * before the new messages reach the page (a batch drawn as a transition lands frames after it
 * was asked for, and the reader may have scrolled in between), which only a class component can.
 */
export class ScrollKeeper extends Component<KeeperProps> {
  override getSnapshotBeforeUpdate(prev: KeeperProps) {
    const el = this.props.scroller.current;
    if (!el || prev.start <= this.props.start) return null;
    return { height: el.scrollHeight, top: el.scrollTop };
  }

  override componentDidUpdate(_prev: KeeperProps, _state: unknown, before: { height: number; top: number } | null) {
    const el = this.props.scroller.current;
    if (!el || !before) return;
    el.scrollTop = before.top + (el.scrollHeight - before.height);
  }

  override render() {
    return this.props.children;
  }
}
