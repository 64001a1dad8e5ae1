// Keeps the thread on its newest message while the reader is there, and lets go once they scroll up.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Within this distance of the bottom, the reader counts as following the newest message. */
export const STICK_MARGIN_PX = 64;
const FOCUS_SETTLE_MS = 250;
const SMOOTH_GRACE_MS = 900;

export const isNearBottom = (el: { scrollHeight: number; scrollTop: number; clientHeight: number }) =>
  el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_MARGIN_PX;

interface Watch {
  messageCount: number;
  lastLength: number;
  streaming: boolean;
}

export function useStickToBottom(scroller: RefObject<HTMLElement | null>, watch: Watch) {
  const [sticking, setStickingState] = useState(true);
  const stickingRef = useRef(true);
  // A smooth scroll passes through positions far from the bottom; those are not the reader's doing.
  const autoUntil = useRef(0);

  const setSticking = useCallback((next: boolean) => {
    stickingRef.current = next;
    setStickingState(next);
  }, []);

  const toBottom = useCallback((smooth: boolean) => {
    const el = scroller.current;
    if (!el) return;
    if (smooth) autoUntil.current = performance.now() + SMOOTH_GRACE_MS;
    el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'instant' });
  }, [scroller]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    // Only the reader moving up lets go: content that grew between a scroll and its event also
    // leaves the end out of reach for a moment, but never lowers the scroll position.
    let lastTop = el.scrollTop;
    const onScroll = () => {
      const top = el.scrollTop;
      const up = top < lastTop - 1;
      lastTop = top;
      if (isNearBottom(el)) {
        autoUntil.current = 0;
        if (!stickingRef.current) setSticking(true);
      } else if (up && stickingRef.current && performance.now() >= autoUntil.current) {
        setSticking(false);
      }
    };
    // The reader reaching for the wheel or the scrollbar ends an automatic smooth scroll.
    const takeOver = () => { autoUntil.current = 0; };
    el.addEventListener('scroll', onScroll, { passive: true });
    el.addEventListener('wheel', takeOver, { passive: true });
    el.addEventListener('touchstart', takeOver, { passive: true });
    el.addEventListener('pointerdown', takeOver, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('wheel', takeOver);
      el.removeEventListener('touchstart', takeOver);
      el.removeEventListener('pointerdown', takeOver);
    };
  }, [scroller, setSticking]);

  // New messages, a growing answer, the stream starting or ending: follow when sticking. Deltas
  // that arrive within one frame scroll once, in that frame, so layout is not forced per delta.
  const seenCount = useRef(0);
  const frame = useRef(0);
  const pendingSmooth = useRef(false);
  useLayoutEffect(() => {
    const first = seenCount.current === 0;
    seenCount.current = watch.messageCount;
    if (!stickingRef.current || watch.messageCount === 0) return;
    // The first messages of a page jump straight to the end; a smooth ride over a long thread helps nobody.
    if (first) {
      toBottom(false);
      return;
    }
    pendingSmooth.current = !watch.streaming;
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      if (stickingRef.current) toBottom(pendingSmooth.current);
    });
  }, [watch.messageCount, watch.lastLength, watch.streaming, toBottom]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  // An on-screen keyboard or a resized window shrinks the view: keep the end in sight.
  useEffect(() => {
    const jump = () => { if (stickingRef.current) toBottom(false); };
    const viewport = window.visualViewport;
    viewport?.addEventListener('resize', jump);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onFocus = (e: FocusEvent) => {
      if (!(e.target instanceof HTMLTextAreaElement)) return;
      clearTimeout(timer);
      timer = setTimeout(jump, FOCUS_SETTLE_MS);
    };
    document.addEventListener('focusin', onFocus);
    return () => {
      viewport?.removeEventListener('resize', jump);
      document.removeEventListener('focusin', onFocus);
      clearTimeout(timer);
    };
  }, [toBottom]);

  /** Sending, regenerating or the "latest message" button: follow again. */
  const stick = useCallback((smooth = false) => {
    setSticking(true);
    toBottom(smooth);
  }, [setSticking, toBottom]);

  return { sticking, stick, stickingRef };
}
