// What only matters once the first screen is on view loads after it: the signal it waits for.
import { useEffect } from 'react';
import { requestMotion } from './motion/request';

let drawn: () => void = () => undefined;

/** Resolves once the first screen is drawn, or as soon as the workspace is known to come first. */
export const firstScreenDrawn = new Promise<void>((resolve) => {
  drawn = resolve;
});

export function markFirstScreenDrawn(): void {
  drawn();
  requestMotion();
}

// A screen may be painted before what it is for: the sign-in screen shows placeholders until it
// knows the server's sign-in methods. Whatever waits for the first screen must wait for its
// content too, or it competes with the very request that brings it (a browser opens only a few
// connections to one server).
let holds = 0;
let painted = false;

/** The screen's frame has been painted; counts as drawn unless its content is still on its way. */
export function firstScreenPainted(): void {
  painted = true;
  if (holds === 0) markFirstScreenDrawn();
}

/**
 * Runs `then` once the current render is on screen: after the frame that paints it has ended, so
 * whatever `then` starts never shares that frame.
 */
export function afterPaint(then: () => void): () => void {
  let second = 0;
  let timer = 0;
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(() => {
      timer = window.setTimeout(then, 0);
    });
  });
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
    window.clearTimeout(timer);
  };
}

/** Holds the first screen back from counting as drawn; the returned release lets it go (once). */
export function holdFirstScreen(): () => void {
  holds += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
    if (holds === 0 && painted) markFirstScreenDrawn();
  };
}

/**
 * For a screen drawn with placeholders first: while `waiting`, the first screen is not yet drawn;
 * it is once the real content has been painted (or the screen has gone).
 */
export function useHoldFirstScreen(waiting: boolean): void {
  useEffect(() => {
    if (!waiting) return;
    const release = holdFirstScreen();
    // The content replaces the placeholders in the render that ends the wait: it is drawn once that
    // render is painted. Not cancelled: a hold must always be let go.
    return () => void afterPaint(release);
  }, [waiting]);
}
