import { isDesktop } from './ipc';

// The shell opens each viewer window straight on the viewer route; the main window starts on
// the index page. Read once at start-up: later navigation within a window does not change
// which window it is.
const startedOnViewer = typeof window !== 'undefined' && window.location.hash.startsWith('#/viewer/');

/**
 * Whether this page is a desktop viewer window. Such a window follows the main window's
 * session: it never writes it, runs no idle watcher and no diagnostics of its own.
 */
export function isViewerWindow(): boolean {
  return isDesktop() && startedOnViewer;
}

/** The main window's label: the one owner of the session in the desktop shell. */
export const MAIN_WINDOW = 'main';

/** Label prefix of every viewer window. */
export const VIEWER_WINDOW_PREFIX = 'viewer-';
