import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { queryClient } from '@/api';
import { isAdmin, normaliseDemoUrl, registerReset, useSession, type User } from '.';

const signedOut = { token: null, user: null, mustChangePassword: false, idleMinutes: 0, signedOutReason: null };
let unregister: Array<() => void> = [];

beforeEach(() => {
  useSession.setState({ url: 'https://vesk.test', ...signedOut });
});

afterEach(() => {
  unregister.forEach((fn) => fn());
  unregister = [];
});

/** Records the token the session holds each time the reset hook runs. */
function watchReset(): Array<string | null> {
  const seen: Array<string | null> = [];
  unregister.push(registerReset(() => seen.push(useSession.getState().token)));
  return seen;
}

describe('session operations', () => {
  it('login resets first, then sets the new session', () => {
    const seen = watchReset();
    useSession.setState({ signedOutReason: 'idle' });
    useSession.getState().login('new', { username: 'bob' }, { mustChangePassword: true });
    expect(seen).toEqual([null]);
    expect(useSession.getState()).toMatchObject({ token: 'new', user: { username: 'bob' }, mustChangePassword: true, signedOutReason: null });
    useSession.getState().login('next', { username: 'bob' });
    expect(seen).toEqual([null, 'new']);
    expect(useSession.getState().mustChangePassword).toBe(false);
  });

  it('logout with a token clears the session, keeps the address, then resets', () => {
    useSession.setState({ token: 't', user: { username: 'ann' }, mustChangePassword: true, idleMinutes: 15 });
    const seen = watchReset();
    useSession.getState().logout('idle');
    expect(seen).toEqual([null]);
    expect(useSession.getState()).toMatchObject({ ...signedOut, signedOutReason: 'idle', url: 'https://vesk.test' });
  });

  it('logout without a token does not reset', () => {
    const seen = watchReset();
    useSession.getState().logout();
    expect(seen).toEqual([]);
    expect(useSession.getState().signedOutReason).toBeNull();
  });

  it('the reset empties the query cache and survives a failing step', () => {
    queryClient.setQueryData(['conversations'], [{ id: 1 }]);
    const after: string[] = [];
    unregister.push(registerReset(() => {
      throw new Error('broken step');
    }));
    unregister.push(registerReset(() => after.push('ran')));
    useSession.setState({ token: 't' });
    useSession.getState().logout();
    expect(queryClient.getQueryData(['conversations'])).toBeUndefined();
    expect(after).toEqual(['ran']);
  });

  it.each<[string, User, { mustChangePassword: boolean; idleMinutes: number }]>([
    ['flag and minutes given', { must_change_password: true, session: { idle_minutes: 5 } }, { mustChangePassword: true, idleMinutes: 5 }],
    ['flag missing', { session: { idle_minutes: 0 } }, { mustChangePassword: true, idleMinutes: 0 }],
    ['non-boolean flag and non-number minutes', { must_change_password: 'no', session: { idle_minutes: '7' } }, { mustChangePassword: true, idleMinutes: 30 }],
    ['flag false, no session', { must_change_password: false }, { mustChangePassword: false, idleMinutes: 30 }],
  ])('setUser with %s', (_label, user, expected) => {
    useSession.setState({ token: 't', mustChangePassword: true, idleMinutes: 30 });
    useSession.getState().setUser(user);
    expect(useSession.getState()).toMatchObject({ user, ...expected });
  });

  it.each([
    ['  https://vesk.test///  ', 'https://vesk.test'],
    ['http://10.0.0.5:8080/', 'http://10.0.0.5:8080'],
    ['', ''],
  ])('setUrl(%j) stores %j', (address, url) => {
    useSession.getState().setUrl(address);
    expect(useSession.getState().url).toBe(url);
  });
});

describe('isAdmin', () => {
  it.each<[string, User | null, boolean]>([
    ['is_admin true', { role: { name: 'Admin', is_admin: true } }, true],
    ['is_admin false', { role: { name: 'Staff', is_admin: false } }, false],
    ['truthy non-boolean', { role: { name: 'Admin', is_admin: 'true' } }, false],
    ['is_admin 1', { role: { is_admin: 1 } }, false],
    ['no role', { username: 'ann' }, false],
    ['null role', { role: null }, false],
    ['no user', null, false],
  ])('%s', (_label, user, admin) => {
    expect(isAdmin(user)).toBe(admin);
  });
});

describe('demonstration address', () => {
  it.each([
    [' https://demo.brivan.test/ ', 'https://demo.brivan.test'],
    ['HTTP://Demo.test//', 'HTTP://Demo.test'],
    ['demo.brivan.test', ''],
    ['ftp://demo.test', ''],
    ['https://', ''],
    ['', ''],
  ])('%j → %j', (raw, url) => {
    expect(normaliseDemoUrl(raw)).toBe(url);
  });
});
