// Number texts of the metrics pages: a missing value is always shown as a dash.
import { formatFixed, formatNumber } from '@/frame/format';

export const MISSING = '—';

/** The value rounded to `decimals` places, or the dash. */
export function fixed(value: number | null | undefined, decimals: number): string {
  if (value == null || !Number.isFinite(value)) return MISSING;
  return formatFixed(value, decimals);
}

/** A count with the locale's digit grouping, or the dash. */
export function grouped(value: number | null | undefined): string {
  if (value == null || !Number.isFinite(value)) return MISSING;
  return formatNumber(value);
}

/** How long the server has run: "1d 1h", "1h 0m", "5m" or "59s". */
export function formatUptime(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d > 0) return `${d}d ${h}h`;
  if (h > 0) return `${h}h ${m}m`;
  if (m > 0) return `${m}m`;
  return `${s}s`;
}
