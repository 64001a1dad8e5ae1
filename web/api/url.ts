import { useSession } from '@/session/store';

export const API_BASE = '/api/v1';

export type QueryValue = string | number | boolean | null | undefined;
export type Query = Record<string, QueryValue>;

/** Server address + "/api/v1" + path + query. */
export function buildUrl(path: string, baseUrl?: string, query?: Query): string {
  const base = (baseUrl ?? useSession.getState().url ?? '').replace(/\/+$/, '');
  let fullPath = path.startsWith('/') ? path : `/${path}`;
  if (!isUnderApiBase(fullPath)) fullPath = API_BASE + fullPath;

  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value === null || value === undefined || value === '') continue;
    params.append(name, String(value));
  }
  const search = params.toString();
  return base + fullPath + (search ? `?${search}` : '');
}

function isUnderApiBase(path: string): boolean {
  return path === API_BASE || path.startsWith(`${API_BASE}/`) || path.startsWith(`${API_BASE}?`);
}
