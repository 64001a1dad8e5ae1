import type { UserQuery } from '../api';

export const PAGE_SIZE = 10;
export const SEARCH_DELAY_MS = 250;

export type SortField = NonNullable<UserQuery['sort']>;
export type SortOrder = NonNullable<UserQuery['order']>;

export interface ListState {
  /** The applied (trimmed) search text. */
  q: string;
  sort: SortField;
  order: SortOrder;
  offset: number;
}

export const INITIAL_LIST: ListState = { q: '', sort: 'username', order: 'asc', offset: 0 };

/** The request of one page: `q` only when there is a search text. */
export function userQuery(state: ListState): UserQuery {
  const query: UserQuery = { sort: state.sort, order: state.order, limit: PAGE_SIZE, offset: state.offset };
  return state.q ? { q: state.q, ...query } : query;
}

/** A new search text starts again from the first page; the same text changes nothing. */
export function applySearch(state: ListState, typed: string): ListState {
  const q = typed.trim();
  return q === state.q ? state : { ...state, q, offset: 0 };
}

/** The current field flips its order; another field becomes the sort field, ascending. */
export function toggleSort(state: ListState, field: SortField): ListState {
  if (state.sort === field) return { ...state, order: state.order === 'asc' ? 'desc' : 'asc', offset: 0 };
  return { ...state, sort: field, order: 'asc', offset: 0 };
}

export interface PageRange { from: number; to: number; total: number; hasPrevious: boolean; hasNext: boolean }

export function pageRange(offset: number, total: number): PageRange {
  const to = Math.min(offset + PAGE_SIZE, total);
  return { from: total === 0 ? 0 : offset + 1, to, total, hasPrevious: offset > 0, hasNext: to < total };
}

/**
 * The offset to show for a page that ended up past the end (its last rows were deleted): the start of
 * the last page that still has rows; the offset itself when it has rows.
 */
export function offsetWithin(offset: number, total: number): number {
  if (offset < total || offset === 0) return offset;
  return Math.max(0, Math.floor((total - 1) / PAGE_SIZE) * PAGE_SIZE);
}

export function previousOffset(offset: number): number {
  return Math.max(0, offset - PAGE_SIZE);
}

/** Long ids show their first eight characters and an ellipsis; the full id stays the tooltip. */
export function shortId(id: string): string {
  return id.length > 12 ? `${id.slice(0, 8)}…` : id;
}
