// The thread's view of its chat session. While an answer streams, its growth is drawn at a pace
// the page can keep: at most one redraw per PACE_MIN_MS, and less often while frames run late (a
// busy machine, a slow software renderer), so each redraw's style, layout and paint never pile up
// into long tasks. Every other change (a message added or replaced, the stream starting or
// ending) is drawn at once.
import { useMemo, useSyncExternalStore } from 'react';
import { chatStore, EMPTY_SESSION, type ChatSession } from '../chatStore';

/** Shortest time between two redraws of a growing answer: about 30 a second. */
export const PACE_MIN_MS = 33;
/** Longest: the answer still visibly moves on a machine that can hardly keep up. */
export const PACE_MAX_MS = 200;
/** A frame this much longer than the display's counts as late. */
const LATE_FRAME_MS = 25;

/** Whether `next` only grows the streaming answer of `shown`: the one change that may wait. */
export function onlyAnswerGrew(shown: ChatSession, next: ChatSession): boolean {
  if (!shown.streaming || !next.streaming || shown.messages.length !== next.messages.length) return false;
  const n = next.messages.length;
  for (let i = 0; i < n - 1; i++) if (shown.messages[i] !== next.messages[i]) return false;
  return n > 0;
}

/** The next pace: slower after a late frame, back toward the fastest while frames are on time. */
export function nextPace(pace: number, frameMs: number): number {
  if (frameMs > LATE_FRAME_MS) return Math.min(PACE_MAX_MS, Math.max(pace * 1.5, frameMs * 2));
  return Math.max(PACE_MIN_MS, pace - 8);
}

interface Source {
  subscribe(onChange: () => void): () => void;
  snapshot(): ChatSession;
}

function pacedSource(conversationId: string | undefined): Source {
  const read = () => (conversationId ? chatStore.getState().sessions[conversationId] : undefined) ?? EMPTY_SESSION;
  let shown = read();
  return {
    snapshot: () => shown,
    subscribe(onChange) {
      let frame = 0;
      let lastFrame = 0;
      let lastShown = 0;
      let pace = PACE_MIN_MS;
      const show = (next: ChatSession) => {
        shown = next;
        lastShown = performance.now();
        onChange();
      };
      // While the answer streams, every frame is timed (the redraws' own cost shows as late frames)
      // and the newest text is drawn once the pace allows.
      const tick = (now: number) => {
        frame = 0;
        if (lastFrame) pace = nextPace(pace, now - lastFrame);
        lastFrame = now;
        const next = read();
        if (next !== shown && (now - lastShown >= pace || !onlyAnswerGrew(shown, next))) show(next);
        if (shown.streaming || read() !== shown) frame = requestAnimationFrame(tick);
        else lastFrame = 0;
      };
      const unsubscribe = chatStore.subscribe(() => {
        const next = read();
        if (next === shown) return;
        if (!onlyAnswerGrew(shown, next)) show(next);
        if (!frame && (shown.streaming || read() !== shown)) frame = requestAnimationFrame(tick);
      });
      // A change between the first render and this subscription is drawn now.
      if (read() !== shown) shown = read();
      if (shown.streaming) frame = requestAnimationFrame(tick);
      return () => {
        unsubscribe();
        cancelAnimationFrame(frame);
      };
    },
  };
}

/** The session of one conversation as the thread draws it; the empty session when it has none. */
export function usePacedChatSession(conversationId: string | undefined): ChatSession {
  const source = useMemo(() => pacedSource(conversationId), [conversationId]);
  return useSyncExternalStore(source.subscribe, source.snapshot);
}
