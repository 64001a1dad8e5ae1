// A long thread opens on its last messages at once; earlier ones are added above in batches
// while the page is idle (or at once when the reader scrolls up to them), with the scroll
// position kept so nothing on screen moves. Batches render as transitions: React draws them
// in slices between frames, so neither the reader's scrolling nor a new answer waits for them.
// Added messages start as plain text (deferredRows.ts), so a batch is cheap and can be large.
import { Component, startTransition, useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { whenIdle } from '@/frame/idle';
import { isChunk, rowEndsBelow } from './threadChunks';

export const FIRST_WINDOW = 12;
export const BATCH = 100;
const NEAR_TOP_PX = 1600;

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
  /** Changes whenever rows above the view may change: messages added above, rows drawn in full. */
  epoch: string;
  scroller: RefObject<HTMLElement | null>;
  /** The rows, in order; the keeper holds the first one in view where it is. */
  rows: RefObject<HTMLElement | null>;
  children: ReactNode;
}

interface Anchor {
  el: Element;
  /** The row's key: a plain row drawn in full is a new element under the same key. */
  key: string | null;
  top: number;
}

/** Index of the first row whose bottom is below the top of the view, or the number of rows when none is
 * (rows are in order, so a binary search; rows of a chunk are placed by their chunk where they can be). */
export function firstIndexInView(rows: ArrayLike<Element>, viewTop: number): number {
  let lo = 0;
  let hi = rows.length - 1;
  let found = rows.length;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (rowEndsBelow(rows[mid], viewTop)) {
      found = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return found;
}

/** The first row whose bottom is below the top of the view; in a chunk, the first such row of that chunk. */
export function firstRowInView(rows: ArrayLike<Element>, viewTop: number): Element | null {
  const at = firstIndexInView(rows, viewTop);
  const row = at < rows.length ? rows[at] : null;
  return row && isChunk(row) ? firstRowInView(row.children, viewTop) : row;
}

/**
 * Keeps what the reader sees where it is when rows above it appear or change height (earlier
 * messages added, plain rows drawn in full). The first row in view is found just before the
 * change reaches the page (a batch drawn as a transition lands frames after it was asked for, and
 * the reader may have scrolled in between), which only a class component can, and the scroll
 * position is moved by however far that row moved. Browsers without scroll anchoring (WebKit)
 * need this; in Chromium it settles the same position its own anchoring would.
 */
export class ScrollKeeper extends Component<KeeperProps> {
  override getSnapshotBeforeUpdate(prev: KeeperProps): Anchor | null {
    const el = this.props.scroller.current;
    const rows = this.props.rows.current;
    if (!el || !rows || prev.epoch === this.props.epoch) return null;
    const viewTop = el.getBoundingClientRect().top;
    const anchor = firstRowInView(rows.children, viewTop);
    if (!anchor) return null;
    return { el: anchor, key: anchor.getAttribute('data-row-key'), top: anchor.getBoundingClientRect().top };
  }

  override componentDidUpdate(_prev: KeeperProps, _state: unknown, before: Anchor | null) {
    const el = this.props.scroller.current;
    if (!el || !before) return;
    const anchor = before.el.isConnected ? before.el
      : before.key !== null ? this.props.rows.current?.querySelector(`[data-row-key="${CSS.escape(before.key)}"]`) : null;
    if (!anchor) return;
    const moved = anchor.getBoundingClientRect().top - before.top;
    if (Math.abs(moved) >= 0.5) el.scrollTop += moved;
  }

  override render() {
    return this.props.children;
  }
}
