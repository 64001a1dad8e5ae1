// Start-up marks for the desktop shell's opt-in trace (BRIVAN_TRACE_STARTUP=1). The shell tells
// the page the trace is on; otherwise every call here returns at once and sends nothing.
import { useEffect } from 'react';
import { invoke } from '@/bridge/ipc';

declare global {
  interface Window {
    __BRIVAN_TRACE__?: boolean;
  }
}

export type StartupMark = 'script_evaluated' | 'first_render' | 'screen_ready' | 'signed_in';
export type StartupScreen = 'connect' | 'login' | 'chat';

function tracing(): boolean {
  return typeof window !== 'undefined' && window.__BRIVAN_TRACE__ === true;
}

/** Records a mark now (wall clock, so the shell can measure it from the process start). */
export function markStartup(mark: StartupMark, screen?: StartupScreen): void {
  if (!tracing()) return;
  const at = performance.timeOrigin + performance.now();
  void invoke('trace_mark', screen ? { mark, at, screen } : { mark, at }).catch(() => undefined);
}

/** Marks `screen` ready once it is drawn: the frame after the one that painted it. */
export function useScreenReady(screen: StartupScreen, ready = true): void {
  useEffect(() => {
    if (!ready || !tracing()) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => markStartup('screen_ready', screen));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [screen, ready]);
}
