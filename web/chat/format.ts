/** Compact token count: 1000 → "1k", 12345 → "12.3k", 128000 → "128k", 999.6 → "1000". */
export function formatTokens(value: number): string {
  if (!Number.isFinite(value) || value < 0) return '0';
  if (value < 1000) return String(Math.round(value));
  const k = value / 1000;
  const shown = k < 100 ? Math.round(k * 10) / 10 : Math.round(k);
  return `${shown}k`;
}

/** Whole seconds shown in "Thought for {{seconds}} s": at least 1. */
export function thoughtSeconds(reasoningMs: number): number {
  return Math.max(1, Math.round(reasoningMs / 1000));
}
