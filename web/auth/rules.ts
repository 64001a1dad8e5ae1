// The pure rules of the connect, sign-in and password change screens.
import { normaliseAddress } from '@/session';

/** Starting address when neither the session nor the build offers one. */
export const DEFAULT_ADDRESS = 'http://localhost:8000';
export const CONNECT_TIMEOUT_MS = 8_000;

export type AddressCheck = { ok: true; address: string } | { ok: false; error: 'empty' | 'scheme' };

/** Trims blanks and trailing "/", then requires an http(s) scheme. */
export function checkAddress(raw: string): AddressCheck {
  const address = normaliseAddress(raw);
  if (!address) return { ok: false, error: 'empty' };
  if (!/^https?:\/\//i.test(address)) return { ok: false, error: 'scheme' };
  return { ok: true, address };
}

export interface OidcProvider { id: string; name: string }
export interface Providers { local: boolean; ldap: boolean; oidc: OidcProvider[] }

/** What the screen offers when the providers cannot be read. */
export const FALLBACK_PROVIDERS: Providers = { local: true, ldap: false, oidc: [] };
export const PROVIDERS_FRESH_MS = 60_000;

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

export function normaliseProviders(raw: unknown): Providers {
  const r = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const oidc = Array.isArray(r.oidc)
    ? r.oidc.flatMap((p): OidcProvider[] => {
      const e = p !== null && typeof p === 'object' ? (p as Record<string, unknown>) : {};
      return nonEmpty(e.id) ? [{ id: e.id, name: nonEmpty(e.name) ? e.name : e.id }] : [];
    })
    : [];
  return { local: r.local !== false, ldap: r.ldap === true, oidc };
}

/** Remaining lock as m:ss, rounded up to whole seconds (90 s → "1:30", 5 s → "0:05"). */
export function formatLockTime(remainingMs: number): string {
  const seconds = Math.max(0, Math.ceil(remainingMs / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

/** The lock deadline from a 423 answer's `locked_until`, or null when unusable. */
export function lockDeadline(lockedUntil: string | null, now: number): number | null {
  if (!lockedUntil) return null;
  const at = Date.parse(lockedUntil);
  return Number.isFinite(at) && at > now ? at : null;
}

export const OIDC_MAX_WAIT_MS = 300_000;
export const OIDC_POLL_MS = 2_000;
/** One poll that has not answered by then is given up; the next poll tries again. */
export const OIDC_POLL_TIMEOUT_MS = 10_000;

/** How long to wait for an organisation sign-in: the session's lifetime, capped at five minutes. */
export function oidcWaitMs(expiresIn: unknown): number {
  const fromServer = typeof expiresIn === 'number' && Number.isFinite(expiresIn) ? expiresIn * 1000 : OIDC_MAX_WAIT_MS;
  return Math.min(fromServer, OIDC_MAX_WAIT_MS);
}

export const PASSWORD_MIN = 12;

export type PasswordProblem = 'required' | 'tooShort' | 'same' | 'mismatch';

/** The first problem of a forced password change, in the order the screen reports them. */
export function passwordProblem(current: string, next: string, confirm: string): PasswordProblem | null {
  if (!current || !next) return 'required';
  if (Array.from(next).length < PASSWORD_MIN) return 'tooShort';
  if (next === current) return 'same';
  if (next !== confirm) return 'mismatch';
  return null;
}
