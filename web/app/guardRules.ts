// Route guard decisions, kept pure so every branch is testable without a router.

export interface GuardInput {
  hydrated: boolean;
  desktop: boolean;
  /** A desktop viewer window: it follows the main window's session and never signs in itself. */
  viewerWindow?: boolean;
  url: string;
  token: string | null;
  mustChangePassword: boolean;
  pathname: string;
}

export type GuardDecision = { kind: 'wait' } | { kind: 'redirect'; to: string } | { kind: 'render' };

export function signedInDecision(s: GuardInput): GuardDecision {
  if (!s.hydrated) return { kind: 'wait' };
  // Signing in happens in the main window; the viewer says in place that the session ended.
  if (s.viewerWindow) return { kind: 'render' };
  if (s.desktop && !s.url) return { kind: 'redirect', to: '/connect' };
  if (!s.token) return { kind: 'redirect', to: '/login' };
  if (s.mustChangePassword && s.pathname !== '/change-password') return { kind: 'redirect', to: '/change-password' };
  return { kind: 'render' };
}

export function signedOutDecision(s: GuardInput): GuardDecision {
  if (!s.hydrated) return { kind: 'wait' };
  if (s.token) return { kind: 'redirect', to: '/' };
  return { kind: 'render' };
}

/**
 * The key of the main column's content: a new key replays the route transition, so moving
 * between two knowledge bases or two admin sections stays still. Each visit of a new chat
 * (`visit`, the history entry's key) is a page of its own, started afresh.
 */
export function sectionKey(pathname: string, visit: string): string {
  const segments = pathname.split('/').filter(Boolean);
  if (segments.length === 0) return 'chat/';
  if (segments[0] === 'chat') return segments[1] ? `chat/${segments[1]}` : `chat/:${visit}`;
  return segments[0];
}

export interface ShownPage {
  key: string;
  pathname: string;
  /** The history entry's key. */
  visit: string;
}

/**
 * The key of the page for an address, given the page shown before it: the same history entry drawn
 * again keeps its page, and so does a navigation that says it continues the page on screen; any
 * other gets the address's own.
 */
export function pageKeyAfter(shown: ShownPage | null, pathname: string, visit: string, continues: string | null): string {
  if (shown && (visit === shown.visit || (continues !== null && continues === shown.pathname))) return shown.key;
  return sectionKey(pathname, visit);
}
