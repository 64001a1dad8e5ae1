import { formatDate } from './format';

/**
 * Compact age of an ISO time: "now", then whole minutes, hours and days ("5m", "3h",
 * "12d"), then the locale's date from 30 days on. A time in the future counts as now.
 */
export function formatAge(iso: string, now: number = Date.now()): string {
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return iso;
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return 'now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3600)}h`;
  if (seconds < 30 * 86_400) return `${Math.floor(seconds / 86_400)}d`;
  return formatDate(at);
}
