// Organisation sign-in: start a server session, open the provider in the browser, then poll
// until the session is done, fails, expires or the user cancels. Answers from an attempt
// that is no longer current are ignored.
import { ApiError, errorText } from '@/api';
import type { User } from '@/session';
import { OIDC_POLL_MS, oidcWaitMs, type OidcProvider } from './rules';

export interface OidcSession { session_id: string; authorize_url: string; expires_in?: unknown }
export interface OidcState { status?: unknown; access_token?: unknown; user?: unknown; error?: unknown }

export type OrgPhase =
  | { kind: 'idle' }
  | { kind: 'starting'; provider: OidcProvider }
  | { kind: 'waiting'; provider: OidcProvider; sessionId: string; deadline: number };

export type OrgOutcome =
  | { kind: 'signedIn'; token: string; user: User }
  | { kind: 'expired' }
  | { kind: 'failed'; text: string }; // an empty text means "not completed"

export interface OrgSignInDeps {
  startSession(providerId: string): Promise<OidcSession>;
  pollSession(sessionId: string): Promise<OidcState>;
  open(url: string): Promise<void>;
  now(): number;
  onPhase(phase: OrgPhase): void;
  onOutcome(outcome: OrgOutcome): void;
}

export function createOrgSignIn(deps: OrgSignInDeps) {
  let attempt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const stop = () => {
    attempt += 1;
    clearTimeout(timer);
    deps.onPhase({ kind: 'idle' });
  };
  const finish = (outcome: OrgOutcome) => {
    stop();
    deps.onOutcome(outcome);
  };

  const poll = async (mine: number, sessionId: string, deadline: number) => {
    if (mine !== attempt) return;
    if (deps.now() > deadline) return finish({ kind: 'expired' });
    try {
      const state = await deps.pollSession(sessionId);
      if (mine !== attempt) return;
      if (state.status === 'done' && typeof state.access_token === 'string' && state.access_token && isRecord(state.user)) {
        return finish({ kind: 'signedIn', token: state.access_token, user: state.user as User });
      }
      if (state.status === 'error') return finish({ kind: 'failed', text: typeof state.error === 'string' ? state.error : '' });
    } catch (error) {
      if (mine !== attempt) return;
      // A server-side outage is passing: the next poll tries again, the deadline still ends the wait.
      if (!(error instanceof ApiError && error.status >= 500)) return finish({ kind: 'failed', text: errorText(error) });
    }
    timer = setTimeout(() => void poll(mine, sessionId, deadline), OIDC_POLL_MS);
  };

  return {
    async start(provider: OidcProvider) {
      stop();
      const mine = attempt;
      deps.onPhase({ kind: 'starting', provider });
      let session: OidcSession;
      try {
        session = await deps.startSession(provider.id);
      } catch (error) {
        if (mine === attempt) finish({ kind: 'failed', text: errorText(error) });
        return;
      }
      if (mine !== attempt) return;
      const deadline = deps.now() + oidcWaitMs(session.expires_in);
      deps.onPhase({ kind: 'waiting', provider, sessionId: session.session_id, deadline });
      deps.open(session.authorize_url).catch(() => {});
      void poll(mine, session.session_id, deadline);
    },
    /** Back to idle; the server session is left to expire. */
    cancel: stop,
    dispose() {
      attempt += 1;
      clearTimeout(timer);
    },
  };
}

export type OrgSignIn = ReturnType<typeof createOrgSignIn>;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
