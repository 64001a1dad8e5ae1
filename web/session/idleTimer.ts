export const TICK_MS = 1_000;
const MAX_WARNING_MS = 60_000;

/** The warning shows for the last minute, or the last half of a shorter time-out. */
export function warningWindow(timeoutMs: number): number {
  return Math.min(MAX_WARNING_MS, timeoutMs / 2);
}

export type IdleVerdict = { kind: 'signOut' } | { kind: 'warn'; seconds: number } | { kind: 'quiet' };

/** What one tick decides, given the time left. */
export function idleVerdict(timeoutMs: number, lastActivity: number, now: number): IdleVerdict {
  const remaining = timeoutMs - (now - lastActivity);
  if (remaining <= 0) return { kind: 'signOut' };
  if (remaining <= warningWindow(timeoutMs)) return { kind: 'warn', seconds: Math.ceil(remaining / 1000) };
  return { kind: 'quiet' };
}

export const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'scroll', 'touchstart'] as const;

/** The event a desktop viewer window sends the main window when its user is active there. */
export const ACTIVITY_EVENT = 'brivan-activity';
