import { describe, expect, it } from 'vitest';
import { appendSample, dailyBars, fixed, formatUptime, sparklinePoints } from '.';

describe('formatUptime', () => {
  it.each([
    [59, '59s'],
    [60, '1m'],
    [3600, '1h 0m'],
    [90061, '1d 1h'],
    [0, '0s'],
  ])('%i seconds read %s', (seconds, text) => expect(formatUptime(seconds)).toBe(text));
});

describe('fixed', () => {
  it('rounds to the decimals and shows a dash for nothing', () => {
    expect(fixed(12.345, 1)).toBe('12.3');
    expect(fixed(130, 0)).toBe('130');
    expect(fixed(null, 1)).toBe('—');
    expect(fixed(Number.NaN, 1)).toBe('—');
  });
});

describe('sparklinePoints', () => {
  it('needs two values', () => {
    expect(sparklinePoints([5], 100, 20)).toEqual([]);
  });
  it('spans the width and keeps two pixels off the top and bottom edges', () => {
    expect(sparklinePoints([0, 5, 10], 100, 20)).toEqual([{ x: 0, y: 18 }, { x: 50, y: 10 }, { x: 100, y: 2 }]);
  });
  it('draws constant values as a flat line near the bottom edge', () => {
    const points = sparklinePoints([7, 7, 7, 7], 90, 48);
    expect(new Set(points.map((p) => p.y))).toEqual(new Set([46]));
  });
});

describe('dailyBars', () => {
  it('draws idle days as 2-unit bars when the busiest day has one request', () => {
    const bars = dailyBars([0, 1, 0]);
    expect(bars.map((b) => b.height)).toEqual([2, 118, 2]);
    expect(bars.every((b) => b.y + b.height === 120)).toBe(true);
  });
  it('centres each bar in its slot at 62% of the slot', () => {
    const [first, second] = dailyBars([3, 6]);
    expect(first.width).toBeCloseTo(186);
    expect(first.x).toBeCloseTo(57);
    expect(second.x).toBeCloseTo(357);
    expect(first.height).toBeCloseTo(59);
  });
  it('keeps bars at least one unit wide when there are very many days', () => {
    expect(dailyBars(new Array(2000).fill(1))[0].width).toBe(1);
  });
});

describe('appendSample', () => {
  it('keeps only the newest sixty samples', () => {
    let list: number[] = [];
    for (let i = 0; i < 65; i += 1) list = appendSample(list, i);
    expect(list).toHaveLength(60);
    expect(list[0]).toBe(5);
    expect(list.at(-1)).toBe(64);
  });
});
