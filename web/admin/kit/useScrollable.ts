import { useEffect, useState, type RefObject } from 'react';

export interface ScrollState {
  /** The box's content is larger than the box: it scrolls. */
  scrolls: boolean;
  /** There is more to see before the start / after the end of the inline axis. */
  before: boolean;
  after: boolean;
}

const NONE: ScrollState = { scrolls: false, before: false, after: false };

/**
 * Follows whether a box scrolls and whether more of it lies beyond either inline edge. A box that
 * scrolls is given a tab stop by its owner, so it can be scrolled from the keyboard.
 */
export function useScrollable(ref: RefObject<HTMLElement | null>, target?: (box: HTMLElement) => HTMLElement | null): ScrollState {
  const [state, setState] = useState<ScrollState>(NONE);
  useEffect(() => {
    const outer = ref.current;
    const box = outer && target ? target(outer) : outer;
    if (!box) return undefined;
    const measure = () => {
      const wide = box.scrollWidth > box.clientWidth + 1;
      const tall = box.scrollHeight > box.clientHeight + 1;
      const next = {
        scrolls: wide || tall,
        before: wide && box.scrollLeft > 1,
        after: wide && box.scrollLeft + box.clientWidth < box.scrollWidth - 1,
      };
      setState((s) => (s.scrolls === next.scrolls && s.before === next.before && s.after === next.after ? s : next));
    };
    // Without a resize observer (an old engine, a test document) the first measures stand.
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(box);
    const watchChildren = () => {
      for (const child of box.children) observer?.observe(child);
      measure();
    };
    // Content that replaces a spinner, or rows that arrive, change the size without resizing the box.
    const added = new MutationObserver(watchChildren);
    added.observe(box, { childList: true });
    watchChildren();
    box.addEventListener('scroll', measure, { passive: true });
    return () => {
      observer?.disconnect();
      added.disconnect();
      box.removeEventListener('scroll', measure);
    };
  }, [ref, target]);
  return state;
}
