import {
  closeWindow,
  emitTo,
  getAllWindows,
  isDesktop,
  isViewerWindow,
  MAIN_WINDOW,
  VIEWER_WINDOW_PREFIX,
} from '@/bridge';
import { ACTIVITY_EVENT, ACTIVITY_EVENTS, TICK_MS } from './idleTimer';
import { useSession } from './store';

async function closeViewerWindows(): Promise<void> {
  const labels = await getAllWindows();
  await Promise.all(
    labels.filter((l) => l.startsWith(VIEWER_WINDOW_PREFIX)).map((l) => closeWindow(l).catch(() => undefined)),
  );
}

/**
 * Ties the desktop windows to one session, owned by the main window: when its session ends
 * or changes hands, the viewer windows (which show the previous user's documents with the
 * previous token) close; a viewer window reports its user's activity to the main window's
 * idle watcher instead of running its own. Returns a function that undoes it.
 */
export function linkSessionWindows(): () => void {
  if (!isDesktop()) return () => undefined;
  if (isViewerWindow()) return relayActivity();
  return useSession.subscribe((state, previous) => {
    if (previous.token !== null && state.token !== previous.token) void closeViewerWindows().catch(() => undefined);
  });
}

function relayActivity(): () => void {
  let lastSent = -Infinity;
  const onActivity = () => {
    const now = Date.now();
    // The idle clock only needs to hear about activity about once per tick.
    if (now - lastSent < TICK_MS) return;
    lastSent = now;
    void emitTo(MAIN_WINDOW, ACTIVITY_EVENT).catch(() => undefined);
  };
  const options: AddEventListenerOptions = { capture: true, passive: true };
  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, options);
  return () => {
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity, options);
  };
}
