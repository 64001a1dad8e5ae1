import { afterEach, describe, expect, it, vi } from 'vitest';
import { createChunkAnchoring } from './chunkAnchoring';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A stand-in ResizeObserver the test drives: `report(el, height)` tells of a chunk's new height. */
function fakeResizeObserver() {
  const made: { cb: ResizeObserverCallback; observed: Set<Element> }[] = [];
  class RO {
    observed = new Set<Element>();
    constructor(cb: ResizeObserverCallback) { made.push({ cb, observed: this.observed }); }
    observe(el: Element) { this.observed.add(el); }
    unobserve(el: Element) { this.observed.delete(el); }
    disconnect() { this.observed.clear(); }
  }
  vi.stubGlobal('ResizeObserver', RO);
  return {
    made,
    report(el: Element, height: number) {
      const { cb } = made[0];
      cb([{ target: el, borderBoxSize: [{ blockSize: height, inlineSize: 700 }] } as unknown as ResizeObserverEntry],
        {} as ResizeObserver);
    },
  };
}

/** A chunk whose box (in the page, the view's top at 0) the test sets. */
function chunkAt(top: number, height: number, plain = false) {
  const el = document.createElement('div');
  el.className = plain ? 'thread__chunk thread__chunk--plain' : 'thread__chunk';
  const box = { top, height };
  vi.spyOn(el, 'getBoundingClientRect').mockImplementation(() => ({ top: box.top, bottom: box.top + box.height, height: box.height }) as DOMRect);
  return { el, box };
}

describe('keeping the view when a chunk changes height by itself, without the browser\'s scroll anchoring', () => {
  it.each([
    // [case, chunk top, height before, height after, plain rows only, scroll moved by]
    ['a chunk wholly above the view grows', -900, 400, 650, false, 250],
    ['a chunk wholly above the view shrinks', -900, 400, 300, false, -100],
    ['a chunk ending right at the top of the view grows', -400, 400, 520, false, 120],
    ['a drawn chunk across the top of the view grows: the reader sees it change', -100, 400, 650, false, 0],
    ['a plain chunk across the top of the view is laid out shorter than estimated: its end stays', -300, 400, 268, true, -132],
    ['a plain chunk in the view is laid out', 200, 400, 650, true, 0],
    ['a chunk in the view grows', 200, 400, 650, false, 0],
  ])('%s', (_label, top, before, after, plain, moved) => {
    const ro = fakeResizeObserver();
    const view = document.createElement('div');
    vi.spyOn(view, 'getBoundingClientRect').mockReturnValue({ top: 0, bottom: 600 } as DOMRect);
    view.scrollTop = 5000;
    const anchoring = createChunkAnchoring({ current: view });
    const { el, box } = chunkAt(top, before, plain);
    anchoring.observe(el);
    ro.report(el, before); // the first report, as every observation starts with
    box.height = after;
    ro.report(el, after);
    expect(view.scrollTop).toBe(5000 + moved);
  });

  it('leaves a change the page made itself to the scroll keeper, and stops watching on request', () => {
    const ro = fakeResizeObserver();
    const view = document.createElement('div');
    vi.spyOn(view, 'getBoundingClientRect').mockReturnValue({ top: 0, bottom: 600 } as DOMRect);
    view.scrollTop = 5000;
    const anchoring = createChunkAnchoring({ current: view });
    const { el, box } = chunkAt(-900, 400);
    const stop = anchoring.observe(el);
    ro.report(el, 400);
    box.height = 700;
    anchoring.settled(el);
    ro.report(el, 700);
    expect(view.scrollTop).toBe(5000);

    stop();
    expect(ro.made[0].observed.has(el)).toBe(false);
  });

  it('watches nothing where the browser anchors the view itself', () => {
    const ro = fakeResizeObserver();
    vi.stubGlobal('CSS', { supports: (p: string, v: string) => p === 'overflow-anchor' && v === 'auto', escape: (s: string) => s });
    const anchoring = createChunkAnchoring({ current: document.createElement('div') });
    anchoring.observe(document.createElement('div'));
    expect(ro.made).toHaveLength(0);
  });
});
