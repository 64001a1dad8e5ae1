// Drawing of the sparkline and the daily bars, kept apart from React so its numbers are tested.

export interface Point { x: number; y: number }

/** Points of a sparkline in a box; a flat series lies near the bottom edge. */
export function sparklinePoints(values: readonly number[], width: number, height: number): Point[] {
  if (values.length < 2) return [];
  const max = Math.max(...values);
  const min = Math.min(...values);
  const range = max - min || 1;
  const step = width / (values.length - 1);
  return values.map((v, i) => ({ x: i * step, y: height - 2 - ((v - min) / range) * (height - 4) }));
}

export const BAR_BOX = { width: 600, height: 120 } as const;

export interface Bar { x: number; y: number; width: number; height: number }

/** Bars of the requests-per-day chart: centred in equal slots, at least 2 units high, standing on the bottom. */
export function dailyBars(counts: readonly number[]): Bar[] {
  const n = counts.length;
  if (n === 0) return [];
  const most = Math.max(...counts);
  const slot = BAR_BOX.width / n;
  const width = Math.max(1, slot * 0.62);
  return counts.map((count, i) => {
    const height = Math.max(2, most > 0 ? (count / most) * 118 : 0);
    return { x: i * slot + (slot - width) / 2, y: BAR_BOX.height - height, width, height };
  });
}
