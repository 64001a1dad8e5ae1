import { isDesktop } from '@/bridge';

let started = false;

/** Starts the rendering measurement once per page; only the desktop shell loads the harness. */
export function startDiagnostics(): void {
  if (started || !isDesktop()) return;
  started = true;
  void import('./harness').then(
    (harness) => harness.runHarness(),
    () => undefined,
  );
}
