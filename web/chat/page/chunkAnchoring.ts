// Chromium and Firefox keep what the reader sees in place by themselves when something above it
// changes height (scroll anchoring); WebKit, the desktop shell's engine, does not. There a chunk
// above the view that the browser lays out for the first time (its estimated height replaced by its
// real one), or whose images and code blocks finish laying out, would push the messages on screen
// down. This watches the chunks' heights and moves the scroll position by as far as a chunk wholly
// above the view grew or shrank. Changes the page itself makes (rows added or drawn in full) are
// held by the scroll keeper (revealWindow.ts) instead: a chunk drawn again records its height as
// it is committed, so they are not counted twice.
import { useMemo, type RefObject } from 'react';

export interface ChunkAnchoring {
  /** Starts watching a chunk; the returned function stops. */
  observe(el: HTMLElement): () => void;
  /** The page has just drawn this chunk again: its height now is its own, not a change to follow. */
  settled(el: HTMLElement): void;
}

const NONE: ChunkAnchoring = { observe: () => () => undefined, settled: () => undefined };

export const hasNativeAnchoring = () =>
  typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('overflow-anchor', 'auto');

export function createChunkAnchoring(scroller: RefObject<HTMLElement | null>): ChunkAnchoring {
  if (hasNativeAnchoring() || typeof ResizeObserver === 'undefined') return NONE;
  const heights = new WeakMap<Element, number>();
  const observer = new ResizeObserver((entries) => {
    const view = scroller.current;
    if (!view) return;
    let shift = 0;
    const viewTop = view.getBoundingClientRect().top;
    for (const e of entries) {
      const height = e.borderBoxSize?.[0]?.blockSize ?? e.target.getBoundingClientRect().height;
      const before = heights.get(e.target);
      heights.set(e.target, height);
      if (before === undefined) continue;
      const grew = height - before;
      if (Math.abs(grew) < 0.5) continue;
      const box = e.target.getBoundingClientRect();
      // Wholly above the view before it changed: everything on screen moved by as much. A chunk of
      // plain rows across the top of the view has just been laid out in place of its estimate
      // (WebKit lays a chunk out only as it enters the view): its end, and what follows, stays put.
      const above = box.bottom - grew <= viewTop;
      const laidOut = box.top < viewTop && e.target.classList.contains('thread__chunk--plain');
      if (above || laidOut) shift += grew;
    }
    if (shift !== 0) view.scrollTop += shift;
  });
  return {
    observe(el) {
      // Its first report gives the height to start from.
      observer.observe(el);
      return () => {
        observer.unobserve(el);
        heights.delete(el);
      };
    },
    settled(el) {
      if (heights.has(el)) heights.set(el, el.getBoundingClientRect().height);
    },
  };
}

/** One anchoring for the thread, made once per scroller. */
export function useChunkAnchoring(scroller: RefObject<HTMLElement | null>): ChunkAnchoring {
  return useMemo(() => createChunkAnchoring(scroller), [scroller]);
}
