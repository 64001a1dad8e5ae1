import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, NetworkError } from '@/api';
import { createOrgSignIn, type OidcState, type OrgOutcome, type OrgPhase } from './orgSignIn';

const provider = { id: 'entra', name: 'Entra' };
const user = { username: 'ani' };

/** A poll that never answers on its own, as a server that accepted the connection and went quiet. */
const HANG = Symbol('hang');

function setup(polls: Array<OidcState | Error | Promise<OidcState> | typeof HANG | null | string>, expiresIn: unknown = 120) {
  const phases: OrgPhase['kind'][] = [];
  const outcomes: OrgOutcome[] = [];
  const opened: string[] = [];
  const signals: AbortSignal[] = [];
  const pollSession = vi.fn(async (_id: string, signal: AbortSignal) => {
    signals.push(signal);
    const next = polls.length > 0 ? polls.shift() : { status: 'pending' };
    if (next instanceof Error) throw next;
    if (next === HANG) {
      return new Promise<never>((_resolve, reject) =>
        signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    }
    return next;
  });
  const flow = createOrgSignIn({
    startSession: async () => ({ session_id: 's/1', authorize_url: 'https://idp.example/authorize', expires_in: expiresIn }),
    pollSession,
    open: async (url) => { opened.push(url); },
    now: Date.now,
    onPhase: (p) => phases.push(p.kind),
    onOutcome: (o) => outcomes.push(o),
  });
  return { flow, phases, outcomes, opened, pollSession, signals };
}

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

describe('organisation sign-in', () => {
  it('opens the provider, polls at once and every 2 s, and signs in when done', async () => {
    const s = setup([{ status: 'pending' }, { status: 'pending' }, { status: 'done', access_token: 'tok', user }]);
    await s.flow.start(provider);
    expect(s.opened).toEqual(['https://idp.example/authorize']);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.pollSession).toHaveBeenCalledTimes(1);
    expect(s.pollSession).toHaveBeenCalledWith('s/1', expect.any(AbortSignal));
    await vi.advanceTimersByTimeAsync(1_999);
    expect(s.pollSession).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4_001);
    expect(s.outcomes).toEqual([{ kind: 'signedIn', token: 'tok', user }]);
    expect(s.phases).toEqual(['idle', 'starting', 'waiting', 'idle']);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.pollSession).toHaveBeenCalledTimes(3);
  });

  it('keeps waiting through server errors but gives up on any other failure', async () => {
    const outage = setup([new ApiError(503, 'down'), new ApiError(500, 'oops'), { status: 'done', access_token: 't', user }]);
    await outage.flow.start(provider);
    await vi.advanceTimersByTimeAsync(4_100);
    expect(outage.outcomes).toEqual([{ kind: 'signedIn', token: 't', user }]);

    const refused = setup([new ApiError(404, 'Unknown session')]);
    await refused.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    expect(refused.outcomes).toEqual([{ kind: 'failed', text: 'Unknown session' }]);

    const offline = setup([new NetworkError()]);
    await offline.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    expect(offline.outcomes).toEqual([{ kind: 'failed', text: 'Cannot reach the server' }]);
  });

  it('reports the provider error, or an empty text when it gave none', async () => {
    const s = setup([{ status: 'error', error: 'Access denied by policy' }]);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    const t = setup([{ status: 'error', error: '' }]);
    await t.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    expect([...s.outcomes, ...t.outcomes]).toEqual([{ kind: 'failed', text: 'Access denied by policy' }, { kind: 'failed', text: '' }]);
  });

  it('expires at the capped deadline even while the server keeps failing', async () => {
    const s = setup(Array.from({ length: 200 }, () => new ApiError(502, 'bad gateway')), 900);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(299_000);
    expect(s.outcomes).toEqual([]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(s.outcomes).toEqual([{ kind: 'expired' }]);
  });

  it('the deadline ends the wait while a poll hangs; a hung poll is given up and the next one runs', async () => {
    const s = setup([HANG, { status: 'pending' }, ...Array.from({ length: 200 }, (): typeof HANG => HANG)], 60);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(s.pollSession).toHaveBeenCalledTimes(1);
    // Given up after 10 s, the next poll runs 2 s later.
    await vi.advanceTimersByTimeAsync(2_002);
    expect(s.signals[0].aborted).toBe(true);
    expect(s.pollSession).toHaveBeenCalledTimes(2);
    expect(s.outcomes).toEqual([]);
    await vi.advanceTimersByTimeAsync(60_000 - 12_001);
    expect(s.outcomes).toEqual([{ kind: 'expired' }]);
    expect(s.signals.at(-1)?.aborted).toBe(true);
    expect(s.phases.at(-1)).toBe('idle');
  });

  it('Cancel aborts the poll in flight', async () => {
    const s = setup([HANG]);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.signals[0].aborted).toBe(false);
    s.flow.cancel();
    expect(s.signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(s.outcomes).toEqual([]);
    expect(s.pollSession).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an empty poll answer', [null]],
    ['a text instead of a state', ['ok']],
  ])('%s is a sign-in that was not completed', async (_label, polls) => {
    const s = setup(polls);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.outcomes).toEqual([{ kind: 'failed', text: '' }]);
  });

  it('a start answer without a session or an address is a sign-in that was not completed', async () => {
    const outcomes: OrgOutcome[] = [];
    const open = vi.fn(async () => undefined);
    const flow = createOrgSignIn({
      startSession: async () => ({ session_id: 's1' }),
      pollSession: vi.fn(),
      open,
      now: Date.now,
      onPhase: () => undefined,
      onOutcome: (o) => outcomes.push(o),
    });
    await flow.start(provider);
    expect(outcomes).toEqual([{ kind: 'failed', text: '' }]);
    expect(open).not.toHaveBeenCalled();
  });

  it('ignores an answer that arrives after cancelling', async () => {
    let answer!: (state: OidcState) => void;
    const s = setup([new Promise<OidcState>((resolve) => { answer = resolve; })]);
    await s.flow.start(provider);
    await vi.advanceTimersByTimeAsync(0);
    s.flow.cancel();
    answer({ status: 'done', access_token: 'late', user });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.outcomes).toEqual([]);
    expect(s.pollSession).toHaveBeenCalledTimes(1);
    expect(s.phases.at(-1)).toBe('idle');
  });

  it('returns to idle with the error text when the session cannot be started', async () => {
    const outcomes: OrgOutcome[] = [];
    const phases: string[] = [];
    const flow = createOrgSignIn({
      startSession: async () => { throw new ApiError(400, 'Unknown provider'); },
      pollSession: vi.fn(),
      open: vi.fn(),
      now: Date.now,
      onPhase: (p) => phases.push(p.kind),
      onOutcome: (o) => outcomes.push(o),
    });
    await flow.start(provider);
    expect(outcomes).toEqual([{ kind: 'failed', text: 'Unknown provider' }]);
    expect(phases).toEqual(['idle', 'starting', 'idle']);
  });
});
