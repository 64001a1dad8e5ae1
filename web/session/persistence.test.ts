import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { fakeShell } from './testing';

type SessionModule = typeof import('.');

/** A fresh run of the application: new modules, hydration from the current storage. */
async function start(): Promise<SessionModule> {
  vi.resetModules();
  const session = await import('.');
  await vi.waitFor(() => expect(session.useSession.getState().hydrated).toBe(true));
  return session;
}

const stored = (state: object, version = 0) => JSON.stringify({ state, version });

beforeEach(() => {
  localStorage.clear();
  delete window.__BRIVAN_IPC__;
});

afterEach(() => {
  delete window.__BRIVAN_IPC__;
});

describe('hydration in the desktop shell', () => {
  it('first start: no file, no session, empty address', async () => {
    const shell = fakeShell();
    window.__BRIVAN_IPC__ = shell.ipc;
    const { useSession } = await start();
    expect(useSession.getState()).toMatchObject({ hydrated: true, url: '', token: null, user: null });
  });

  it.each([
    ['a stored session', stored({ url: 'https://a.test', token: 't', user: { username: 'ann' }, idleMinutes: 5 }), { url: 'https://a.test', token: 't', idleMinutes: 5 }],
    ['members missing from storage keep their initial value', stored({ token: 't' }), { url: '', token: 't', mustChangePassword: false }],
    ['a corrupt value', '{"state":', { token: null, url: '' }],
    ['version 1', stored({ url: 'https://a.test', token: 't' }, 1), { token: null, url: '' }],
    ['no version', JSON.stringify({ state: { token: 't' } }), { token: null }],
    ['a state that is not an object', JSON.stringify({ state: 'token', version: 0 }), { token: null }],
    [
      'members of the wrong type keep their initial value',
      stored({ url: 5, token: 7, user: 'ann', mustChangePassword: 'yes', idleMinutes: -3 }),
      { url: '', token: null, user: null, mustChangePassword: false, idleMinutes: 0 },
    ],
    [
      'a bad member does not take the good ones with it',
      stored({ url: 'https://a.test', token: 't', user: [1], idleMinutes: '5' }),
      { url: 'https://a.test', token: 't', user: null, idleMinutes: 0 },
    ],
  ])('%s', async (_label, value, expected) => {
    window.__BRIVAN_IPC__ = fakeShell({ initial: { 'brivan-session': value } }).ipc;
    const { useSession } = await start();
    expect(useSession.getState()).toMatchObject({ hydrated: true, ...expected });
    expect(typeof useSession.getState().logout).toBe('function');
  });

  it('opens the file once for every store and writes set-then-save', async () => {
    const shell = fakeShell();
    window.__BRIVAN_IPC__ = shell.ipc;
    const { useSession, persistOptions } = await start();
    const useOther = create<{ folded: Record<string, true> }>()(
      persist(() => ({ folded: {} }), persistOptions('brivan-sidebar-projects')),
    );
    await vi.waitFor(() => expect(useOther.persist.hasHydrated()).toBe(true));

    useSession.getState().setUrl('  https://b.test/// ');
    useOther.setState({ folded: { p1: true } });
    await vi.waitFor(() => expect(shell.file.has('brivan-sidebar-projects')).toBe(true));
    await vi.waitFor(() => expect(shell.file.has('brivan-session')).toBe(true));

    expect(shell.calls.filter((c) => c.cmd === 'plugin:store|load')).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'brivan.json', options: { autoSave: true } } },
    ]);
    expect(JSON.parse(shell.file.get('brivan-session') as string)).toEqual({
      state: { url: 'https://b.test', token: null, user: null, mustChangePassword: false, idleMinutes: 0 },
      version: 0,
    });
    const writes = shell.calls.filter((c) => c.cmd !== 'plugin:store|get').map((c) => c.cmd);
    expect(writes[0]).toBe('plugin:store|load');
    // Every set is saved; concurrent writes may interleave but each ends in a save.
    const sets = writes.filter((c) => c === 'plugin:store|set').length;
    expect(sets).toBeGreaterThan(0);
    expect(writes.filter((c) => c === 'plugin:store|save')).toHaveLength(sets);
    expect(writes.at(-1)).toBe('plugin:store|save');
  });

  it('a change before the stored session is read does not overwrite it', async () => {
    const shell = fakeShell({ initial: { 'brivan-session': stored({ url: 'https://a.test', token: 't' }) } });
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const answer = shell.ipc.invoke;
    shell.ipc.invoke = async (cmd, args, options) => {
      if (cmd === 'plugin:store|get') await gate;
      return answer(cmd, args, options);
    };
    window.__BRIVAN_IPC__ = shell.ipc;
    vi.resetModules();
    const { useSession } = await import('.');
    useSession.getState().setIdleMinutes(3);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(shell.calls.some((c) => c.cmd === 'plugin:store|set')).toBe(false);
    release();
    await vi.waitFor(() => expect(useSession.getState().hydrated).toBe(true));
    expect(useSession.getState()).toMatchObject({ url: 'https://a.test', token: 't' });
    expect(JSON.parse(shell.file.get('brivan-session') as string).state).toMatchObject({ token: 't' });
  });

  it('works on without persistence when the file cannot be opened', async () => {
    const shell = fakeShell({ failLoad: true });
    window.__BRIVAN_IPC__ = shell.ipc;
    const { useSession, persistedStorage } = await start();
    useSession.getState().login('t', { username: 'ann' });
    expect(useSession.getState().token).toBe('t');
    await expect(persistedStorage.write('k', 'v')).resolves.toBeUndefined();
    await expect(persistedStorage.read('k')).resolves.toBeNull();
    expect(shell.calls.filter((c) => c.cmd === 'plugin:store|load')).toHaveLength(1);
    expect(shell.file.size).toBe(0);
  });
});

describe('hydration in a browser', () => {
  it("replaces another server's stored address with the page origin", async () => {
    localStorage.setItem('brivan-session', stored({ url: 'https://other.test', token: 't', user: { username: 'ann' } }));
    const { useSession } = await start();
    expect(useSession.getState()).toMatchObject({ url: window.location.origin, token: 't', user: { username: 'ann' } });
  });

  it('a reload keeps the session but not the sign-out reason', async () => {
    let { useSession } = await start();
    useSession.getState().login('t', { username: 'ann' });
    useSession.setState({ signedOutReason: 'idle' });
    await vi.waitFor(() => expect(localStorage.getItem('brivan-session')).toContain('"token":"t"'));
    ({ useSession } = await start());
    expect(useSession.getState()).toMatchObject({ token: 't', user: { username: 'ann' }, signedOutReason: null });
  });

  it('keeps plain-text keys through the shared adapter', async () => {
    const { persistedStorage } = await start();
    await persistedStorage.write('brivan-translate-builtin-skills', 'true');
    expect(localStorage.getItem('brivan-translate-builtin-skills')).toBe('true');
    await expect(persistedStorage.read('brivan-translate-builtin-skills')).resolves.toBe('true');
    await persistedStorage.remove('brivan-translate-builtin-skills');
    await expect(persistedStorage.read('brivan-translate-builtin-skills')).resolves.toBeNull();
  });
});
