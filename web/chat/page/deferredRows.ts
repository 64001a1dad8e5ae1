// A long thread opens on what fills the screen: only the newest messages are drawn in full at
// once; every older one starts as its plain text (cheap to draw, found by the browser's find in
// page, about as tall as the finished message) and is drawn in full once it comes near the view.
// Full drawing runs as transitions of a few messages, so neither scrolling nor typing waits for
// Markdown tables and code; while an answer streams, one message at a time is drawn at once
// instead (a transition would keep restarting under the stream's updates).
//
// The browser's intersection observer costs every frame in proportion to what it watches, so it
// watches only the plain rows around the view (WATCH_SPAN on either side), not every plain row of a
// thread that may hold thousands; the watched span follows the view as the reader scrolls.
import { startTransition, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { Message } from '../types';
import { firstIndexInView } from './revealWindow';

/** Text drawn in full at first, counted from the newest message: about a tall screen of it. */
export const FIRST_PAINT_CHARS = 1500;
/** Every message counts as at least this much text (a short one still takes a line or two). */
const ROW_MIN_CHARS = 300;
/** Messages drawn in full at first, at least (the newest answer and its question). */
const FIRST_PAINT_ROWS = 2;
/** Rows this far above or below the view are drawn in full ahead of the reader. */
export const AHEAD_PX = 1500;
const BATCH = 3;
/** Plain rows watched on either side of the first one in view. */
export const WATCH_SPAN = 40;
const STREAMING_BATCH = 1;
/**
 * Scrolling faster than this (px per second) flies past rows: they stay plain text until the reader
 * slows down, so fast scrolling never waits for Markdown that would be off screen before it is drawn.
 */
const FLYING_PX_PER_S = 3000;
const SETTLE_MS = 120;

export const rowKey = (m: Message) => m.client_key ?? m.id;

/** Keys of the messages that start as plain text: all but the newest that fill about a screen. */
export function initialPlainKeys(messages: readonly Message[]): Set<string> {
  let i = messages.length - 1;
  let chars = 0;
  for (let rows = 0; i >= 0 && (rows < FIRST_PAINT_ROWS || chars < FIRST_PAINT_CHARS); i--, rows++) {
    chars += Math.max(ROW_MIN_CHARS, messages[i].content.length);
  }
  return new Set(messages.slice(0, i + 1).map(rowKey));
}

/** The next rows to draw in full: the nearest to the view first, at most `limit`. */
/** The part of the plain rows (in order) to watch: WATCH_SPAN on either side of the first one in view. */
export function watchedSpan(count: number, firstInView: number): [number, number] {
  const at = Math.min(firstInView, count);
  return [Math.max(0, at - WATCH_SPAN), Math.min(count, at + WATCH_SPAN)];
}

/** Where an element with this thread index goes in a list kept in thread order. */
function insertionPoint(list: readonly { index: number }[], index: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].index < index) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const nextFrame = (fn: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 16);
  return () => clearTimeout(id);
};

export function nextBatch(near: ReadonlyMap<string, number>, limit: number): string[] {
  return [...near.entries()].sort((a, b) => a[1] - b[1]).slice(0, limit).map(([key]) => key);
}

export interface DeferredRows {
  /** The row is still drawn as plain text. */
  isPlain(key: string): boolean;
  /** Ref of a plain row's element: watched until it comes near the view. */
  watch(el: HTMLElement | null): (() => void) | void;
  /** Draws these rows in full at once ("Show in the conversation"). */
  drawNow(keys: readonly string[]): void;
  /** Changes whenever rows are drawn in full, so the scroll keeper knows to hold the view. */
  drawnCount: number;
}

export function useDeferredRows(
  rows: readonly Message[],
  scroller: RefObject<HTMLElement | null>,
  streaming: boolean,
): DeferredRows {
  // Decided once, when the thread first has messages; messages added later are drawn in full.
  const plainAtFirst = useRef<Set<string> | null>(null);
  if (plainAtFirst.current === null && rows.length > 0) plainAtFirst.current = initialPlainKeys(rows);
  const [drawn, setDrawn] = useState<ReadonlySet<string>>(() => new Set());

  const isPlain = useCallback(
    (key: string) => Boolean(plainAtFirst.current?.has(key)) && !drawn.has(key),
    [drawn],
  );

  // Rows near the view waiting to be drawn, with their distance from its middle.
  const near = useRef(new Map<string, number>());
  const inFlight = useRef(false);
  const urgent = useRef(streaming);
  urgent.current = streaming;

  // How fast the reader scrolls, and a timer to look again once they slow down.
  const motion = useRef({ top: 0, at: 0, speed: 0 });
  const settleTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const pump = useCallback(() => {
    if (inFlight.current || near.current.size === 0) return;
    const m = motion.current;
    if (m.speed > FLYING_PX_PER_S && performance.now() - m.at < SETTLE_MS) {
      clearTimeout(settleTimer.current);
      settleTimer.current = setTimeout(pump, SETTLE_MS);
      return;
    }
    const batch = nextBatch(near.current, urgent.current ? STREAMING_BATCH : BATCH);
    for (const key of batch) near.current.delete(key);
    inFlight.current = true;
    const add = () => setDrawn((prev) => {
      const next = new Set(prev);
      for (const key of batch) next.add(key);
      return next;
    });
    if (urgent.current) add();
    else startTransition(add);
  }, []);

  // A batch has landed: the next one, if rows are still waiting.
  useEffect(() => {
    inFlight.current = false;
    pump();
  }, [drawn, pump]);

  // Where each row stands in the thread, to keep the plain rows in thread order as they mount.
  const indexOf = useMemo(() => new Map(rows.map((m, i) => [rowKey(m), i])), [rows]);
  const indexRef = useRef(indexOf);
  indexRef.current = indexOf;

  // The plain rows on the page, in thread order, and those of them the observer watches now.
  const plainRows = useRef<{ el: HTMLElement; index: number }[]>([]);
  const watched = useRef(new Set<HTMLElement>());
  const observer = useRef<IntersectionObserver | null>(null);
  const cancelFrame = useRef<(() => void) | null>(null);

  // Moves the watched span to where the view is: a binary search for the first row in view, then only
  // the rows that entered or left the span change.
  const follow = useCallback(() => {
    cancelFrame.current = null;
    const io = observer.current;
    const view = scroller.current;
    if (!io || !view) return;
    const list = plainRows.current;
    const els = list.map((r) => r.el);
    const [from, to] = watchedSpan(list.length, firstIndexInView(els, view.getBoundingClientRect().top));
    const next = new Set(els.slice(from, to));
    for (const el of watched.current) {
      if (next.has(el)) continue;
      io.unobserve(el);
      watched.current.delete(el);
      const key = el.dataset.rowKey;
      if (key) near.current.delete(key);
    }
    for (const el of next) {
      if (watched.current.has(el)) continue;
      io.observe(el);
      watched.current.add(el);
    }
  }, [scroller]);
  const followSoon = useCallback(() => {
    cancelFrame.current ??= nextFrame(follow);
  }, [follow]);

  // Rows are mounted (and their refs set) before the scroller's own ref, so the observer, whose
  // root is the scroller, is made after the first commit and then takes the rows seen so far.
  useEffect(() => {
    if (typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver((entries) => {
      for (const e of entries) {
        const key = (e.target as HTMLElement).dataset.rowKey;
        if (!key) continue;
        if (!e.isIntersecting) {
          near.current.delete(key);
          continue;
        }
        const view = e.rootBounds;
        const middle = view ? (view.top + view.bottom) / 2 : 0;
        const box = e.boundingClientRect;
        near.current.set(key, Math.abs((box.top + box.bottom) / 2 - middle));
      }
      pump();
    }, { root: scroller.current, rootMargin: `${AHEAD_PX}px 0px` });
    observer.current = io;
    follow();
    const el = scroller.current;
    const onScroll = () => {
      if (!el) return;
      const m = motion.current;
      const now = performance.now();
      const dt = Math.max(1, now - m.at);
      m.speed = dt > SETTLE_MS ? 0 : (Math.abs(el.scrollTop - m.top) * 1000) / dt;
      m.top = el.scrollTop;
      m.at = now;
      followSoon();
    };
    el?.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      io.disconnect();
      observer.current = null;
      watched.current.clear();
      el?.removeEventListener('scroll', onScroll);
      clearTimeout(settleTimer.current);
      cancelFrame.current?.();
      cancelFrame.current = null;
    };
  }, [scroller, pump, follow, followSoon]);

  const watch = useCallback((el: HTMLElement | null) => {
    if (!el) return;
    const key = el.dataset.rowKey ?? '';
    const index = indexRef.current.get(key) ?? Number.MAX_SAFE_INTEGER;
    const list = plainRows.current;
    list.splice(insertionPoint(list, index), 0, { el, index });
    followSoon();
    return () => {
      const at = plainRows.current.findIndex((r) => r.el === el);
      if (at >= 0) plainRows.current.splice(at, 1);
      if (watched.current.delete(el)) observer.current?.unobserve(el);
      if (key) near.current.delete(key);
      followSoon();
    };
  }, [followSoon]);

  const drawNow = useCallback((keys: readonly string[]) => {
    setDrawn((prev) => {
      if (keys.every((k) => prev.has(k))) return prev;
      const next = new Set(prev);
      for (const key of keys) next.add(key);
      return next;
    });
  }, []);

  return { isPlain, watch, drawNow, drawnCount: drawn.size };
}
