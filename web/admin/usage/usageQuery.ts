import { exportDate, type UsageGroup, type UsageQuery } from '../api';

export const USAGE_GROUPS: readonly UsageGroup[] = ['department', 'user', 'model', 'day'];

function isGroup(value: string | null): value is UsageGroup {
  return value !== null && (USAGE_GROUPS as readonly string[]).includes(value);
}

/** A moment as the first ten characters of its ISO-8601 UTC form. */
function isoDay(moment: Date): string {
  return moment.toISOString().slice(0, 10);
}

/**
 * The table query a location asks for: an unknown grouping is by department; a missing or empty
 * bound is the 30 days ending now (the start stepped back 29 calendar days in local time).
 */
export function usageQueryOf(params: URLSearchParams, now: Date = new Date()): UsageQuery {
  const start = new Date(now);
  start.setDate(start.getDate() - 29);
  const group = params.get('group_by');
  return {
    from: params.get('from') || isoDay(start),
    to: params.get('to') || isoDay(now),
    group_by: isGroup(group) ? group : 'department',
  };
}

/** The location parameters with one changed, or removed when the new value is empty. */
export function withParam(params: URLSearchParams, name: keyof UsageQuery, value: string): URLSearchParams {
  const next = new URLSearchParams(params);
  if (value) next.set(name, value);
  else next.delete(name);
  return next;
}

/** Name of the CSV file saved by the export: the date of the export, not of the range. */
export function usageFileName(now: Date = new Date()): string {
  return `brivan-usage-${exportDate(now)}.csv`;
}
