export const MEASUREMENT_MS = 3_000;
export const LONG_FRAME_MS = 20;

export interface FrameSummary {
  frames: number;
  elapsed_ms: number;
  fps: number;
  median_ms: number;
  p95_ms: number;
  long_frames: number;
}

export function round2(x: number): number {
  return Math.round(x * 100) / 100;
}

/** The interval at index round(p × (n − 1)) of the sorted list; 0 for none. */
export function percentile(intervals: readonly number[], p: number): number {
  const n = intervals.length;
  if (n === 0) return 0;
  const sorted = [...intervals].sort((a, b) => a - b);
  const index = Math.min(n - 1, Math.max(0, Math.round(p * (n - 1))));
  return sorted[index];
}

export function summarize(intervals: readonly number[], elapsedMs: number): FrameSummary {
  const frames = intervals.length;
  return {
    frames,
    elapsed_ms: round2(elapsedMs),
    fps: elapsedMs > 0 ? round2((frames / elapsedMs) * 1000) : 0,
    median_ms: round2(percentile(intervals, 0.5)),
    p95_ms: round2(percentile(intervals, 0.95)),
    long_frames: intervals.filter((ms) => ms > LONG_FRAME_MS).length,
  };
}
