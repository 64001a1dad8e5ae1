import { invoke, isDesktop } from '@/bridge';

let started = false;

/** Starts the rendering measurement once per page; only the desktop shell loads the harness. */
export function startDiagnostics(): void {
  if (started || !isDesktop()) return;
  started = true;
  // The harness chunk loads only when a measurement was asked for, not on every start.
  void invoke<unknown>('diag_mode').then(
    (mode) => (mode === 'idle' || mode === 'scroll' ? import('./harness').then((harness) => harness.runHarness()) : undefined),
    () => undefined,
  );
}
