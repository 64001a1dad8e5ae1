import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '@/i18n';
import { IdleWatcher, useSession } from '.';

beforeAll(async () => {
  await initI18n();
});

beforeEach(() => {
  vi.useFakeTimers();
  useSession.setState({ url: 'https://vesk.test', token: 't', user: { username: 'ann' }, idleMinutes: 0, signedOutReason: null });
});

afterEach(() => {
  vi.useRealTimers();
});

function signIn(idleMinutes: number) {
  act(() => {
    useSession.setState({ idleMinutes });
  });
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

const warning = () => screen.queryByRole('status');

describe('IdleWatcher', () => {
  it.each([
    [1, 30_000],
    [10, 60_000],
  ])('with %i minute(s) warns when %i ms remain, counts down and signs out', (minutes, window) => {
    render(<IdleWatcher />);
    signIn(minutes);
    const timeout = minutes * 60_000;
    advance(timeout - window - 1_000);
    expect(warning()).toBeNull();
    advance(1_000);
    expect(warning()).toHaveTextContent(`You'll be signed out in ${window / 1000} s`);
    advance(window - 5_000);
    expect(warning()).toHaveTextContent("You'll be signed out in 5 s");
    expect(useSession.getState().token).toBe('t');
    advance(5_000);
    expect(useSession.getState()).toMatchObject({ token: null, signedOutReason: 'idle' });
    expect(warning()).toBeNull();
  });

  it('"Stay signed in" hides the warning and restarts the count', () => {
    render(<IdleWatcher />);
    signIn(1);
    advance(40_000);
    fireEvent.click(screen.getByRole('button', { name: 'Stay signed in' }));
    expect(warning()).toBeNull();
    advance(29_000);
    expect(warning()).toBeNull();
    advance(30_000);
    expect(warning()).toHaveTextContent('in 1 s');
    advance(1_000);
    expect(useSession.getState().signedOutReason).toBe('idle');
  });

  it('other activity restarts the count; the warning goes at the next tick', () => {
    render(<IdleWatcher />);
    signIn(1);
    advance(45_000);
    act(() => {
      fireEvent.keyDown(document.body, { key: 'a' });
    });
    expect(warning()).not.toBeNull();
    advance(1_000);
    expect(warning()).toBeNull();
    advance(50_000);
    expect(useSession.getState().token).toBe('t');
  });

  it('stays quiet when idle minutes are 0 or nobody is signed in', () => {
    render(<IdleWatcher />);
    signIn(1);
    advance(20_000);
    act(() => {
      useSession.getState().setUser({ username: 'ann', session: { idle_minutes: 0 } });
    });
    advance(120_000);
    expect(useSession.getState().token).toBe('t');
    act(() => {
      useSession.setState({ token: null, idleMinutes: 1 });
    });
    advance(120_000);
    expect(warning()).toBeNull();
    expect(useSession.getState().signedOutReason).toBeNull();
  });

  it.each([
    ['a sleep longer than the time-out signs out at once', 90_000, null],
    ['a shorter absence counts as activity again', 30_000, 't'],
  ])('page visible again after a suspend: %s', (_label, asleepMs, token) => {
    render(<IdleWatcher />);
    signIn(1);
    advance(1_000);
    // The machine sleeps: the clock moves on, but no tick runs.
    vi.setSystemTime(Date.now() + asleepMs);
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('visible');
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    visibility.mockRestore();
    expect(useSession.getState().token).toBe(token);
    if (token !== null) {
      advance(29_000);
      expect(warning()).toBeNull();
    }
  });

  it('counts activity that a desktop viewer window reports', async () => {
    const callbacks: Array<(m: unknown) => void> = [];
    window.__BRIVAN_IPC__ = {
      key: 'k',
      invoke: async (cmd) => (cmd === 'plugin:event|listen' ? 1 : null),
      transformCallback: (fn) => callbacks.push(fn),
      unregisterCallback: () => undefined,
    };
    try {
      render(<IdleWatcher />);
      signIn(1);
      await vi.waitFor(() => expect(callbacks).toHaveLength(1));
      advance(45_000);
      act(() => callbacks[0]({ event: 'brivan-activity', id: 1, payload: null }));
      advance(50_000);
      expect(useSession.getState().token).toBe('t');
    } finally {
      delete window.__BRIVAN_IPC__;
    }
  });

  it('starts afresh when the time-out changes', () => {
    render(<IdleWatcher />);
    signIn(1);
    advance(50_000);
    expect(warning()).not.toBeNull();
    signIn(2);
    expect(warning()).toBeNull();
    advance(59_000);
    expect(useSession.getState().token).toBe('t');
    expect(warning()).toBeNull();
    advance(1_000);
    expect(warning()).toHaveTextContent('in 60 s');
  });
});
