// While an answer streams, its settled Markdown is drawn block group by block group: each group
// ends where the settled end stood at some display, so finished groups are never parsed again.

/** Adds the current settled end to the ends seen so far; starts over when the text was replaced. */
export function trackSettledEnds(ends: readonly number[], settledEnd: number): readonly number[] {
  const last = ends.length ? ends[ends.length - 1] : 0;
  if (settledEnd < last) return settledEnd > 0 ? [settledEnd] : [];
  if (settledEnd === last) return ends;
  return [...ends, settledEnd];
}

/** [start, end) of each group, in order. */
export function settledChunks(ends: readonly number[]): Array<[number, number]> {
  return ends.map((end, i) => [i === 0 ? 0 : ends[i - 1], end]);
}
