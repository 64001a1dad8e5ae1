export const SPLASH_KEY = 'brivan-splash-seen';

/** Whether this tab has shown the splash; an unreadable storage counts as not seen. */
export function splashSeen(storage: () => Storage = () => window.sessionStorage): boolean {
  try {
    return storage().getItem(SPLASH_KEY) === '1';
  } catch {
    return false;
  }
}

export function markSplashSeen(storage: () => Storage = () => window.sessionStorage): void {
  try {
    storage().setItem(SPLASH_KEY, '1');
  } catch {
    // A storage that refuses writes just shows the splash again next time.
  }
}
