// Edge swipe that opens the drawer: a touch starting within 24 px of the left edge opens it
// after 48 px to the right, unless it first strays more than 40 px vertically.

export const EDGE_PX = 24;
export const OPEN_AFTER_PX = 48;
export const ABANDON_AFTER_PX = 40;

export type SwipeVerdict = 'open' | 'abandon' | 'track';

export function swipeVerdict(start: { x: number; y: number }, now: { x: number; y: number }): SwipeVerdict {
  if (Math.abs(now.y - start.y) > ABANDON_AFTER_PX) return 'abandon';
  if (now.x - start.x >= OPEN_AFTER_PX) return 'open';
  return 'track';
}

/** Listens for the gesture on the window while `enabled()` holds; returns the removal. */
export function listenEdgeSwipe(enabled: () => boolean, open: () => void): () => void {
  let start: { x: number; y: number } | null = null;
  const onStart = (e: TouchEvent) => {
    const t = e.touches[0];
    start = t && e.touches.length === 1 && enabled() && t.clientX <= EDGE_PX ? { x: t.clientX, y: t.clientY } : null;
  };
  const onMove = (e: TouchEvent) => {
    const t = e.touches[0];
    if (!start || !t) return;
    const verdict = swipeVerdict(start, { x: t.clientX, y: t.clientY });
    if (verdict === 'track') return;
    start = null;
    if (verdict === 'open') open();
  };
  const onEnd = () => { start = null; };
  const passive = { passive: true } as const;
  window.addEventListener('touchstart', onStart, passive);
  window.addEventListener('touchmove', onMove, passive);
  window.addEventListener('touchend', onEnd, passive);
  window.addEventListener('touchcancel', onEnd, passive);
  return () => {
    window.removeEventListener('touchstart', onStart);
    window.removeEventListener('touchmove', onMove);
    window.removeEventListener('touchend', onEnd);
    window.removeEventListener('touchcancel', onEnd);
  };
}

/** Dragged left past 70 px or flung left faster than 350 px/s closes the drawer. */
export function dragCloses(offsetX: number, velocityX: number): boolean {
  return offsetX < -70 || velocityX < -350;
}
