import { describe, expect, it, vi } from 'vitest';
import { JUMP_SETTLE_MS, watchJump, type JumpClock } from './jump';
import { firstInView } from './sections';

/** Frames and timers the test advances by hand. */
function manualClock() {
  let frames = new Map<number, () => void>();
  const timers = new Map<number, { cb: () => void; ms: number }>();
  let next = 1;
  const clock: JumpClock = {
    frame: (cb) => { frames.set(next, cb); return next++; },
    cancelFrame: (id) => { frames.delete(id); },
    timer: (cb, ms) => { timers.set(next, { cb, ms }); return next++; },
    cancelTimer: (id) => { timers.delete(id); },
  };
  return {
    clock,
    frame() {
      const due = frames;
      frames = new Map();
      for (const cb of due.values()) cb();
    },
    fireTimers() {
      const due = [...timers.values()];
      timers.clear();
      for (const t of due) t.cb();
    },
    pending: () => ({ frames: frames.size, timers: [...timers.values()].map((t) => t.ms) }),
  };
}

function scroller(top = 0) {
  const el = document.createElement('div');
  // jsdom lays nothing out; the position is whatever the test sets.
  Object.defineProperty(el, 'scrollTop', { value: top, writable: true });
  return el;
}

describe('a jump', () => {
  it('ends after two still frames once the scroll has moved, and not before', () => {
    const t = manualClock();
    const el = scroller();
    const onEnd = vi.fn();
    watchJump(el, onEnd, t.clock);
    t.frame(); t.frame(); t.frame(); // not moving yet: still frames before movement do not count
    expect(onEnd).not.toHaveBeenCalled();
    el.scrollTop = 300; t.frame();
    el.scrollTop = 600; t.frame();
    t.frame();
    expect(onEnd).not.toHaveBeenCalled();
    t.frame();
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(t.pending()).toEqual({ frames: 0, timers: [] });
  });

  it('ends on the settle timer when it never moves, and each movement restarts that timer', () => {
    const t = manualClock();
    const el = scroller();
    const onEnd = vi.fn();
    watchJump(el, onEnd, t.clock);
    expect(t.pending().timers).toEqual([JUMP_SETTLE_MS]);
    el.scrollTop = 50; t.frame();
    expect(t.pending().timers).toEqual([JUMP_SETTLE_MS]);
    t.fireTimers();
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(t.pending()).toEqual({ frames: 0, timers: [] });
  });

  it('ends when the platform reports the end of scrolling, but only after movement began', () => {
    const t = manualClock();
    const el = scroller();
    const onEnd = vi.fn();
    watchJump(el, onEnd, t.clock);
    el.dispatchEvent(new Event('scrollend'));
    expect(onEnd).not.toHaveBeenCalled();
    el.scrollTop = 10; t.frame();
    el.dispatchEvent(new Event('scrollend'));
    expect(onEnd).toHaveBeenCalledTimes(1);
    el.dispatchEvent(new Event('scrollend'));
    t.fireTimers();
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  it('ended early stops everything without reporting an end', () => {
    const t = manualClock();
    const el = scroller();
    const onEnd = vi.fn();
    const stop = watchJump(el, onEnd, t.clock);
    stop();
    el.scrollTop = 10;
    el.dispatchEvent(new Event('scrollend'));
    t.fireTimers();
    expect(onEnd).not.toHaveBeenCalled();
    expect(t.pending()).toEqual({ frames: 0, timers: [] });
  });
});

describe('the section being read', () => {
  const order = ['what', 'chatting', 'skills'];
  it.each([
    [['skills', 'chatting'], 'what', 'chatting'],
    [['skills'], 'what', 'skills'],
    [[], 'skills', 'skills'],
  ])('in view %j after %s gives %s', (inView, previous, active) => {
    expect(firstInView(order, new Set(inView), previous)).toBe(active);
  });
});
