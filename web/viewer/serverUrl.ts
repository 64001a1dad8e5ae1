import { useSession } from '@/session';

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/** Joins a server-relative URL onto a base (server address or page origin); absolute URLs pass through. */
export function resolveAgainst(url: string, base: string): string {
  if (SCHEME.test(url)) return url;
  const root = base.replace(/\/+$/, '');
  return url.startsWith('/') ? root + url : `${root}/${url}`;
}

/** Resolves a URL the server handed out against the session's server address, or this page's origin. */
export function resolveServerUrl(url: string): string {
  const server = useSession.getState().url;
  return resolveAgainst(url, server || window.location.origin);
}
