// In the desktop shell, the desktop's own "reduce animations" switch (GTK's
// gtk-enable-animations) counts as the system's reduced-motion preference: the web view does not
// pass it on to the page's media query, so the shell reports it and its changes.
import { invoke, isDesktop, subscribe } from '@/bridge';
import { useMotionPreference } from './reducedMotion';

interface SystemPreferences {
  reduce_motion?: unknown;
}

function apply(prefs: SystemPreferences | null | undefined): void {
  if (prefs && typeof prefs.reduce_motion === 'boolean') useMotionPreference.getState().setSystemReduceMotion(prefs.reduce_motion);
}

/** Follows the desktop's motion setting until the returned function is called. */
export function followDesktopMotion(): () => void {
  if (!isDesktop()) return () => undefined;
  const stop = subscribe<SystemPreferences>('brivan://system-preferences', (event) => apply(event.payload));
  void invoke<SystemPreferences>('system_preferences').then(apply, () => undefined);
  return stop;
}
