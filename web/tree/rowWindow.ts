import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { offsetInto, scrollParentOf } from './scrollParent';

export interface RowWindow {
  /** First row drawn (overscan included). */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Scrolls the nearest scroller just enough for a row to be in view. */
  scrollToIndex(index: number): void;
}

interface View { first: number; size: number }

/**
 * The rows of a list of fixed-height rows that its scroller shows, found from the scroll position alone:
 * the cost of a change is the rows that come into view, whatever the number of rows. The list may sit
 * below other content of its scroller (a search form above a tree); content there that grows or shrinks
 * moves the window too.
 */
export function useRowWindow(list: RefObject<HTMLElement | null>, count: number, rowHeight: number, overscan: number): RowWindow {
  const scroller = useRef<HTMLElement | null>(null);
  const [view, setView] = useState<View>({ first: 0, size: 0 });

  const measure = useCallback(() => {
    const el = scroller.current;
    const own = list.current;
    if (!el || !own) return;
    const first = Math.floor(offsetInto(own, el) / rowHeight);
    const size = Math.ceil(viewportHeight(el) / rowHeight) + 1;
    // Scrolling within a row changes nothing drawn: no render.
    setView((v) => (v.first === first && v.size === size ? v : { first, size }));
  }, [list, rowHeight]);

  useLayoutEffect(() => {
    const el = scrollParentOf(list.current);
    scroller.current = el;
    if (!el) return;
    measure();
    const target: HTMLElement | Window = el === document.scrollingElement ? window : el;
    target.addEventListener('scroll', measure, { passive: true });
    window.addEventListener('resize', measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    if (observer) {
      observer.observe(el);
      for (const child of Array.from(el.children)) observer.observe(child);
    }
    return () => {
      target.removeEventListener('scroll', measure);
      window.removeEventListener('resize', measure);
      observer?.disconnect();
    };
  }, [list, measure]);

  const scrollToIndex = useCallback((index: number) => {
    const el = scroller.current;
    const own = list.current;
    if (!el || !own) return;
    const viewTop = el === document.scrollingElement ? 0 : el.getBoundingClientRect().top;
    const height = viewportHeight(el);
    const top = own.getBoundingClientRect().top - viewTop + index * rowHeight;
    if (top < 0) el.scrollTop += top;
    else if (top + rowHeight > height) el.scrollTop += top + rowHeight - height;
    measure();
  }, [list, measure, rowHeight]);

  // Before the first measurement the list counts as starting at the top of a window-high view.
  const size = view.size || Math.ceil(window.innerHeight / rowHeight) + 1;
  const start = Math.max(0, Math.min(view.first, count) - overscan);
  const end = Math.min(count, view.first + size + overscan);
  return { start, end, scrollToIndex };
}

/** The scroller's visible height; a scroller not laid out yet counts as the window's height. */
function viewportHeight(el: HTMLElement): number {
  const height = el === document.scrollingElement ? window.innerHeight : el.clientHeight;
  return height > 0 ? height : window.innerHeight;
}
