import { useEffect, useState } from 'react';

/** Samples a trend keeps: five minutes at the 5-second refresh. */
export const TREND_POINTS = 60;

/** The list with the value appended, keeping only the newest `limit` values. */
export function appendSample(list: readonly number[], value: number, limit = TREND_POINTS): number[] {
  const next = [...list, value];
  return next.length > limit ? next.slice(next.length - limit) : next;
}

/**
 * A trend that grows by one sample per new answer (told apart by its update time), skipping
 * answers without a value. It starts empty each time the page opens.
 */
export function useTrend(updatedAt: number, value: number | null | undefined): number[] {
  const [samples, setSamples] = useState<number[]>([]);
  useEffect(() => {
    if (updatedAt === 0 || value == null || !Number.isFinite(value)) return;
    setSamples((list) => appendSample(list, value));
    // Only a new answer adds a sample; the same value again is still a new sample.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [updatedAt]);
  return samples;
}
