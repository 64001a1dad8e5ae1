import type { Department, RetentionPolicy } from '../api';

export type DaysField = 'conversations_days' | 'attachments_days' | 'audit_pseudonymize_days';
export const DAYS_FIELDS: readonly DaysField[] = ['conversations_days', 'attachments_days', 'audit_pseudonymize_days'];

export function emptyPolicy(departmentId: string | null): RetentionPolicy {
  return { department_id: departmentId, conversations_days: 0, attachments_days: 0, audit_pseudonymize_days: 0 };
}

/** The server's list as the working list: a workspace default, all zeros, goes in front when it has none. */
export function workingList(items: readonly RetentionPolicy[]): RetentionPolicy[] {
  const list = items.map((p) => ({ ...p }));
  return list.some((p) => p.department_id === null) ? list : [emptyPolicy(null), ...list];
}

/** A typed number of days: rounded down; 0 when it is not a finite number or not above 0. */
export function parseDays(text: string): number {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n) || n <= 0) return 0;
  return Math.floor(n);
}

export function departmentName(id: string, departments: readonly Department[]): string {
  return departments.find((d) => d.id === id)?.name ?? id;
}

/** What the table shows: the default first, then departments by name in the locale's order. */
export function displayOrder(list: readonly RetentionPolicy[], departments: readonly Department[], locale: string): RetentionPolicy[] {
  const collator = new Intl.Collator(locale);
  const defaults = list.filter((p) => p.department_id === null);
  const rest = list
    .filter((p) => p.department_id !== null)
    .sort((a, b) => collator.compare(departmentName(a.department_id!, departments), departmentName(b.department_id!, departments)));
  return [...defaults, ...rest];
}

/** Departments that have no row yet, offered for a new one. */
export function departmentsWithoutPolicy(list: readonly RetentionPolicy[], departments: readonly Department[]): Department[] {
  const covered = new Set(list.map((p) => p.department_id));
  return departments.filter((d) => !covered.has(d.id));
}
