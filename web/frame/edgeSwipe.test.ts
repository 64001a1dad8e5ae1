import { describe, expect, it } from 'vitest';
import { dragCloses, listenEdgeSwipe, swipeVerdict } from './edgeSwipe';

describe('edge swipe', () => {
  it.each([
    [{ x: 40, y: 0 }, 'track'], [{ x: 58, y: 30 }, 'open'], [{ x: 30, y: -41 }, 'abandon'], [{ x: 90, y: 41 }, 'abandon'],
  ])('moved to %j → %s', (now, verdict) => expect(swipeVerdict({ x: 10, y: 0 }, now)).toBe(verdict));

  it('opens only for a touch that starts at the left edge while closed', () => {
    let opened = 0;
    let closed = true;
    const stop = listenEdgeSwipe(() => closed, () => { opened += 1; });
    const touch = (type: string, x: number, y = 100) => {
      const event = new Event(type) as TouchEvent;
      Object.defineProperty(event, 'touches', { value: type === 'touchend' ? [] : [{ clientX: x, clientY: y }] });
      window.dispatchEvent(event);
    };
    touch('touchstart', 30); touch('touchmove', 120); // starts too far in
    touch('touchstart', 12); touch('touchmove', 40); touch('touchmove', 61); touch('touchmove', 200);
    closed = false;
    touch('touchstart', 5); touch('touchmove', 100);
    stop();
    closed = true;
    touch('touchstart', 5); touch('touchmove', 100);
    expect(opened).toBe(1);
  });

  it.each([[-71, 0, true], [-70, 0, false], [-10, -351, true], [-10, -350, false], [20, -100, false]])(
    'drag %i px at %i px/s closes: %s', (offset, velocity, closes) => expect(dragCloses(offset, velocity)).toBe(closes),
  );
});
