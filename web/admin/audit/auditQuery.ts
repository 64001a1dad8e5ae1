import type { Tone } from '@/frame/ui';
import type { AuditQuery } from '../api';

/** Entries per page of the audit log. */
export const AUDIT_PAGE_SIZE = 50;

/** The kinds the filter offers, in its order. */
export const AUDIT_KINDS = [
  'login', 'login_failed', 'chat_request', 'model_call', 'tool_call', 'document_read', 'kb_search', 'file_create',
  'code_execution', 'admin_action',
] as const;

export const AUDIT_FILTERS = ['user_id', 'kind', 'from', 'to', 'q'] as const;
export type AuditFilter = (typeof AUDIT_FILTERS)[number];

export function kindTone(kind: string): Tone {
  if (kind === 'login_failed') return 'danger';
  if (kind === 'admin_action') return 'accent';
  return 'neutral';
}

/** The page offset in the location: a missing, non-numeric or negative value is 0. */
export function readOffset(params: URLSearchParams): number {
  const raw = params.get('offset');
  if (raw === null || raw.trim() === '') return 0;
  const n = Number(raw);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

/** The request (and cache key) for the location: only the filters that are set, the page size and the offset. */
export function auditQuery(params: URLSearchParams): AuditQuery {
  const query: AuditQuery = {};
  for (const name of AUDIT_FILTERS) {
    const value = params.get(name);
    if (value) query[name] = value;
  }
  query.limit = AUDIT_PAGE_SIZE;
  query.offset = readOffset(params);
  return query;
}

/** A filter changed: it is set (or dropped when empty) and the page goes back to the first. */
export function withFilter(params: URLSearchParams, name: AuditFilter, value: string): URLSearchParams {
  const next = new URLSearchParams(params);
  if (value) next.set(name, value);
  else next.delete(name);
  next.delete('offset');
  return next;
}

/** Another page: the offset is kept in the location, and dropped at 0. */
export function withOffset(params: URLSearchParams, offset: number): URLSearchParams {
  const next = new URLSearchParams(params);
  if (offset > 0) next.set('offset', String(offset));
  else next.delete('offset');
  return next;
}

/** "from–to of total" for a page. */
export function pageRange(offset: number, total: number): { from: number; to: number } {
  if (total === 0) return { from: 0, to: 0 };
  return { from: offset + 1, to: Math.min(offset + AUDIT_PAGE_SIZE, total) };
}

/** Exports take only the dates of the filters. */
export function exportParams(params: URLSearchParams): { from?: string; to?: string } {
  const out: { from?: string; to?: string } = {};
  const from = params.get('from');
  const to = params.get('to');
  if (from) out.from = from;
  if (to) out.to = to;
  return out;
}

