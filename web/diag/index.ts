import { invoke, isDesktop, isViewerWindow } from '@/bridge';

let started = false;

/**
 * Starts the rendering measurement once per application start: only the desktop shell loads
 * the harness, and only in its main window (viewer windows would each measure again).
 */
export function startDiagnostics(): boolean {
  if (started || !isDesktop() || isViewerWindow()) return false;
  started = true;
  // The harness chunk loads only when a measurement was asked for, not on every start.
  void invoke<unknown>('diag_mode').then(
    (mode) => (mode === 'idle' || mode === 'scroll' ? import('./harness').then((harness) => harness.runHarness()) : undefined),
    () => undefined,
  );
  return true;
}
