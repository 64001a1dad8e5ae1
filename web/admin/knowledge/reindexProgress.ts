/** Share of a reindex done, in whole percent: 0 with nothing to do, rounded, never above 100. */
export function reindexPercent(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.round((Math.max(0, done) * 100) / total));
}
