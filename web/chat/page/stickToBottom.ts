// Keeps the thread on its newest message while the reader is there, and lets go once they scroll up.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Within this distance of the bottom, the reader counts as following the newest message. */
export const STICK_MARGIN_PX = 64;
const FOCUS_SETTLE_MS = 250;
/** A scroll up this soon after the reader's own input is theirs; any other is layout at work. */
const INTENT_MS = 1000;

export const isNearBottom = (el: { scrollHeight: number; scrollTop: number; clientHeight: number }) =>
  el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_MARGIN_PX;

const SCROLL_KEYS = new Set(['ArrowUp', 'PageUp', 'Home', 'ArrowDown', 'PageDown', 'End', ' ']);

interface Watch {
  messageCount: number;
  lastLength: number;
  streaming: boolean;
}

export function useStickToBottom(scroller: RefObject<HTMLElement | null>, watch: Watch) {
  const [sticking, setStickingState] = useState(true);
  const stickingRef = useRef(true);
  const intentRef = useRef<() => void>(() => undefined);

  const setSticking = useCallback((next: boolean) => {
    stickingRef.current = next;
    setStickingState(next);
  }, []);

  const toBottom = useCallback((smooth: boolean) => {
    const el = scroller.current;
    if (el) el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'instant' });
  }, [scroller]);

  // Growth within one frame scrolls once, in that frame, so layout is not forced per delta.
  const frame = useRef(0);
  const smoothNext = useRef(false);
  const follow = useCallback((smooth: boolean) => {
    smoothNext.current = smooth;
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      if (stickingRef.current) toBottom(smoothNext.current);
    });
  }, [toBottom]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    // Only the reader lets go, by scrolling up: content that grows, shrinks or is replaced moves
    // the scroll position too, and a smooth scroll passes far from the end on its way down.
    let intent = 0;
    let pressed = false;
    const mark = () => { intent = performance.now(); };
    intentRef.current = mark;
    const onKey = (e: KeyboardEvent) => { if (SCROLL_KEYS.has(e.key)) mark(); };
    const press = () => { pressed = true; mark(); };
    const release = () => { pressed = false; };
    let lastTop = el.scrollTop;
    const onScroll = () => {
      const top = el.scrollTop;
      const up = top < lastTop - 1;
      lastTop = top;
      if (isNearBottom(el)) {
        if (!stickingRef.current) setSticking(true);
      } else if (up && stickingRef.current && (pressed || performance.now() - intent < INTENT_MS)) {
        setSticking(false);
      }
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    el.addEventListener('wheel', mark, { passive: true });
    el.addEventListener('touchmove', mark, { passive: true });
    el.addEventListener('keydown', onKey);
    el.addEventListener('pointerdown', press);
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
    // Whatever makes the thread taller (a card, an image, the figures under an answer) or its view
    // shorter (chips above the composer) is followed.
    const content = el.firstElementChild;
    const resize = new ResizeObserver(() => { if (stickingRef.current) follow(false); });
    resize.observe(el);
    if (content) resize.observe(content);
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('wheel', mark);
      el.removeEventListener('touchmove', mark);
      el.removeEventListener('keydown', onKey);
      el.removeEventListener('pointerdown', press);
      window.removeEventListener('pointerup', release);
      window.removeEventListener('pointercancel', release);
      resize.disconnect();
    };
  }, [scroller, setSticking, follow]);

  // New messages, a growing answer, the stream starting or ending: follow when sticking.
  const seenCount = useRef(0);
  useLayoutEffect(() => {
    const first = seenCount.current === 0;
    seenCount.current = watch.messageCount;
    if (!stickingRef.current || watch.messageCount === 0) return;
    // The first messages of a page jump straight to the end; a smooth ride over a long thread helps nobody.
    if (first) toBottom(false);
    else follow(!watch.streaming);
  }, [watch.messageCount, watch.lastLength, watch.streaming, toBottom, follow]);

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

  /**
   * The view is being taken to an earlier message ("Show in the conversation"): stop following, and
   * count the scroll up that follows as the reader's own, until they are back at the end.
   */
  const release = useCallback(() => {
    intentRef.current();
    setSticking(false);
  }, [setSticking]);

  return { sticking, stick, release, stickingRef };
}
