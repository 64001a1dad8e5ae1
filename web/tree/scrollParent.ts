/** The nearest ancestor that scrolls vertically; the document's scroller when none does. */
export function scrollParentOf(el: HTMLElement | null): HTMLElement | null {
  for (let at = el?.parentElement ?? null; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === 'auto' || overflowY === 'scroll' || overflowY === 'overlay') return at;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** How far the scroller's visible top lies below the top of `el` (0 while `el` starts lower). */
export function offsetInto(el: HTMLElement, scroller: HTMLElement): number {
  const top = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
  return Math.max(0, top - el.getBoundingClientRect().top);
}
