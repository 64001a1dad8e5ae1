// Organisation sign-in: start a server session, open the provider in the browser, then poll
// until the session is done, fails, expires or the user cancels. Answers from an attempt
// that is no longer current are ignored, and its requests are aborted: cancelling or the
// deadline ends the wait at once, whatever a poll in flight is doing.
import { ApiError, errorText, isAbort } from '@/api';
import type { User } from '@/session';
import { OIDC_POLL_MS, OIDC_POLL_TIMEOUT_MS, oidcWaitMs, type OidcProvider } from './rules';

export interface OidcSession { session_id: string; authorize_url: string; expires_in?: unknown }
export interface OidcState { status?: unknown; access_token?: unknown; user?: unknown; error?: unknown }

export type OrgPhase =
  | { kind: 'idle' }
  | { kind: 'starting'; provider: OidcProvider }
  | { kind: 'waiting'; provider: OidcProvider; sessionId: string; deadline: number; authorizeUrl: string };

export type OrgOutcome =
  | { kind: 'signedIn'; token: string; user: User }
  | { kind: 'expired' }
  | { kind: 'failed'; text: string }; // an empty text means "not completed"

export interface OrgSignInDeps {
  startSession(providerId: string, signal: AbortSignal): Promise<unknown>;
  pollSession(sessionId: string, signal: AbortSignal): Promise<unknown>;
  open(url: string): Promise<void>;
  now(): number;
  onPhase(phase: OrgPhase): void;
  onOutcome(outcome: OrgOutcome): void;
}

export function createOrgSignIn(deps: OrgSignInDeps) {
  let attempt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let deadlineTimer: ReturnType<typeof setTimeout> | undefined;
  let controller: AbortController | undefined;

  const release = () => {
    attempt += 1;
    clearTimeout(timer);
    clearTimeout(deadlineTimer);
    controller?.abort();
    controller = undefined;
  };
  const stop = () => {
    release();
    deps.onPhase({ kind: 'idle' });
  };
  const finish = (outcome: OrgOutcome) => {
    stop();
    deps.onOutcome(outcome);
  };

  const poll = async (mine: number, sessionId: string, deadline: number, signal: AbortSignal) => {
    if (mine !== attempt) return;
    if (deps.now() > deadline) return finish({ kind: 'expired' });
    // A poll that hangs is given up after a while; the next one tries again.
    const pollAbort = new AbortController();
    const abortPoll = () => pollAbort.abort();
    signal.addEventListener('abort', abortPoll, { once: true });
    const pollTimer = setTimeout(abortPoll, OIDC_POLL_TIMEOUT_MS);
    const pollSignal = pollAbort.signal;
    try {
      const state = await deps.pollSession(sessionId, pollSignal);
      if (mine !== attempt) return;
      // An answer without a state object is a failed sign-in, not a crash.
      if (!isRecord(state)) return finish({ kind: 'failed', text: '' });
      const { status, access_token: token, user, error } = state as OidcState;
      if (status === 'done' && typeof token === 'string' && token && isRecord(user)) {
        return finish({ kind: 'signedIn', token, user: user as User });
      }
      if (status === 'error') return finish({ kind: 'failed', text: typeof error === 'string' ? error : '' });
    } catch (error) {
      if (mine !== attempt) return;
      // A server-side outage or a poll that timed out is passing: the next poll tries again,
      // the deadline still ends the wait.
      const passing = (error instanceof ApiError && error.status >= 500) || isAbort(error) || pollSignal.aborted;
      if (!passing) return finish({ kind: 'failed', text: errorText(error) });
    } finally {
      clearTimeout(pollTimer);
      signal.removeEventListener('abort', abortPoll);
    }
    timer = setTimeout(() => void poll(mine, sessionId, deadline, signal), OIDC_POLL_MS);
  };

  return {
    async start(provider: OidcProvider) {
      stop();
      const mine = attempt;
      const own = new AbortController();
      controller = own;
      deps.onPhase({ kind: 'starting', provider });
      let session: unknown;
      try {
        session = await deps.startSession(provider.id, own.signal);
      } catch (error) {
        if (mine === attempt) finish({ kind: 'failed', text: isAbort(error) ? '' : errorText(error) });
        return;
      }
      if (mine !== attempt) return;
      if (!isSession(session)) return finish({ kind: 'failed', text: '' });
      const waitMs = oidcWaitMs(session.expires_in);
      const deadline = deps.now() + waitMs;
      deps.onPhase({ kind: 'waiting', provider, sessionId: session.session_id, deadline, authorizeUrl: session.authorize_url });
      deadlineTimer = setTimeout(() => {
        if (mine === attempt) finish({ kind: 'expired' });
      }, waitMs);
      deps.open(session.authorize_url).catch(() => {});
      void poll(mine, session.session_id, deadline, own.signal);
    },
    /** Back to idle; the request in flight is aborted and the server session is left to expire. */
    cancel: stop,
    dispose: release,
  };
}

export type OrgSignIn = ReturnType<typeof createOrgSignIn>;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

const isSession = (v: unknown): v is OidcSession =>
  isRecord(v) && typeof v.session_id === 'string' && v.session_id !== '' && typeof v.authorize_url === 'string' && v.authorize_url !== '';
