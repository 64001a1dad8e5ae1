// A jump scrolls to a section; while it runs, the reading position must not move the
// table of contents through every section passed on the way.

export interface JumpClock {
  frame(callback: () => void): number;
  cancelFrame(id: number): void;
  timer(callback: () => void, ms: number): number;
  cancelTimer(id: number): void;
}

const browserClock: JumpClock = {
  frame: (cb) => requestAnimationFrame(cb),
  cancelFrame: (id) => cancelAnimationFrame(id),
  timer: (cb, ms) => window.setTimeout(cb, ms),
  cancelTimer: (id) => window.clearTimeout(id),
};

/** A jump that never moves, or stops moving without telling, ends after this long. */
export const JUMP_SETTLE_MS = 800;
/** Frames without movement, once moving, that count as settled. */
export const STILL_FRAMES = 2;

/**
 * Watches `scroller` until its scroll has settled, then calls `onEnd` once.
 * Returns a function that ends the jump early (without calling `onEnd`).
 */
export function watchJump(scroller: HTMLElement, onEnd: () => void, clock: JumpClock = browserClock): () => void {
  let last = scroller.scrollTop;
  let moving = false;
  let still = 0;
  let frameId = 0;
  let timerId = 0;
  let done = false;

  const stop = () => {
    if (done) return;
    done = true;
    clock.cancelFrame(frameId);
    clock.cancelTimer(timerId);
    scroller.removeEventListener('scrollend', onScrollEnd);
  };
  const finish = () => {
    if (done) return;
    stop();
    onEnd();
  };
  const restartTimer = () => {
    clock.cancelTimer(timerId);
    timerId = clock.timer(finish, JUMP_SETTLE_MS);
  };
  function onScrollEnd() {
    if (moving) finish();
  }
  const tick = () => {
    if (done) return;
    const now = scroller.scrollTop;
    if (now !== last) {
      last = now;
      moving = true;
      still = 0;
      restartTimer();
    } else if (moving) {
      still += 1;
      if (still >= STILL_FRAMES) { finish(); return; }
    }
    frameId = clock.frame(tick);
  };

  scroller.addEventListener('scrollend', onScrollEnd);
  restartTimer();
  frameId = clock.frame(tick);
  return stop;
}
