import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BrivanIpc } from '@/bridge';
import { fakeShell } from './testing';

type SessionModule = typeof import('.');

const stored = JSON.stringify({ state: { url: 'https://a.test', token: 't', user: { username: 'ann' } }, version: 0 });

/** A desktop shell with a stored session, two windows and a recorder of the window commands. */
function desktop() {
  const shell = fakeShell({ initial: { 'brivan-session': stored } });
  const windowCalls: Array<{ cmd: string; args: unknown }> = [];
  const storeInvoke = shell.ipc.invoke;
  const ipc: BrivanIpc = {
    ...shell.ipc,
    async invoke(cmd, args, options) {
      if (cmd.startsWith('plugin:store|')) return storeInvoke(cmd, args, options);
      windowCalls.push({ cmd, args });
      if (cmd === 'plugin:window|get_all_windows') return ['main', 'viewer-files-f1', 'viewer-documents-d_2'];
      return null;
    },
  };
  window.__BRIVAN_IPC__ = ipc;
  return { shell, windowCalls };
}

/** A fresh start of one window of the desktop app, opened on `hash`. */
async function startWindow(hash: string): Promise<SessionModule> {
  window.location.hash = hash;
  vi.resetModules();
  const session = await import('.');
  await vi.waitFor(() => expect(session.useSession.getState().hydrated).toBe(true));
  session.linkSessionWindows();
  return session;
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  delete window.__BRIVAN_IPC__;
  window.location.hash = '';
});

describe('desktop windows share the main window’s session', () => {
  it('signing out in the main window closes every viewer window', async () => {
    const { shell, windowCalls } = desktop();
    const { useSession } = await startWindow('');
    useSession.getState().setIdleMinutes(5);
    expect(windowCalls.filter((c) => c.cmd === 'plugin:window|close')).toEqual([]);

    useSession.getState().logout();
    await vi.waitFor(() =>
      expect(windowCalls.filter((c) => c.cmd === 'plugin:window|close').map((c) => c.args)).toEqual([
        { label: 'viewer-files-f1' },
        { label: 'viewer-documents-d_2' },
      ]),
    );
    // The main window writes the signed-out session (and nothing is left in flight for the next test).
    await vi.waitFor(() => expect(JSON.parse(shell.file.get('brivan-session') as string).state.token).toBeNull());
  });

  it('a viewer window reads the session, never writes it, and reports activity to the main window', async () => {
    const { shell, windowCalls } = desktop();
    const { useSession, persistedStorage } = await startWindow('#/viewer/files/f1');
    expect(useSession.getState()).toMatchObject({ token: 't', url: 'https://a.test' });

    // A 401 inside the viewer window signs that window out, but the file keeps the main window's session.
    useSession.getState().logout();
    useSession.getState().setUrl('https://b.test');
    // A later write through the same storage lands after any the session would have made.
    await persistedStorage.write('probe', 'x');
    expect(shell.file.get('probe')).toBe('x');
    expect(shell.calls.filter((c) => c.cmd === 'plugin:store|set').map((c) => (c.args as { key: string }).key)).toEqual(['probe']);
    expect(shell.file.get('brivan-session')).toBe(stored);

    window.dispatchEvent(new Event('pointerdown'));
    window.dispatchEvent(new Event('keydown'));
    await vi.waitFor(() =>
      expect(windowCalls.filter((c) => c.cmd === 'plugin:event|emit_to')).toEqual([
        {
          cmd: 'plugin:event|emit_to',
          args: { target: { kind: 'WebviewWindow', label: 'main' }, event: 'brivan-activity', payload: null },
        },
      ]),
    );
    expect(windowCalls.some((c) => c.cmd === 'plugin:window|close')).toBe(false);
  });
});
