import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BrivanIpc } from '@/bridge';
import { useMotionPreference } from './reducedMotion';
import { followDesktopMotion } from './systemMotion';

afterEach(() => {
  delete window.__BRIVAN_IPC__;
  useMotionPreference.getState().setSystemReduceMotion(false);
});

describe("the desktop's motion setting", () => {
  it('is read at start and followed as the desktop changes it, until stopped', async () => {
    const callbacks = new Map<number, (m: unknown) => void>();
    const unlisten = vi.fn();
    window.__BRIVAN_IPC__ = {
      key: 'k',
      invoke: async (cmd, args) => {
        if (cmd === 'system_preferences') return { reduce_motion: true };
        if (cmd === 'plugin:event|listen') return 1;
        if (cmd === 'plugin:event|unlisten') unlisten(args);
        return null;
      },
      transformCallback: (fn) => {
        callbacks.set(callbacks.size + 1, fn);
        return callbacks.size;
      },
      unregisterCallback: (id) => void callbacks.delete(id),
    } satisfies BrivanIpc;

    const stop = followDesktopMotion();
    await vi.waitFor(() => expect(useMotionPreference.getState().systemReduceMotion).toBe(true));
    await vi.waitFor(() => expect(callbacks.size).toBe(1));
    const deliver = [...callbacks.values()][0];
    deliver({ event: 'brivan://system-preferences', id: 1, payload: { reduce_motion: false } });
    expect(useMotionPreference.getState().systemReduceMotion).toBe(false);
    deliver({ event: 'brivan://system-preferences', id: 1, payload: { reduce_motion: 'yes' } });
    expect(useMotionPreference.getState().systemReduceMotion).toBe(false);

    stop();
    expect(callbacks.size).toBe(0);
    await vi.waitFor(() => expect(unlisten).toHaveBeenCalled());
  });

  it('does nothing in a browser', () => {
    const stop = followDesktopMotion();
    expect(useMotionPreference.getState().systemReduceMotion).toBe(false);
    stop();
  });
});
