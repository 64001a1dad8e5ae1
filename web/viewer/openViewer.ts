import { createWebviewWindow, getAllWindows, isDesktop, setFocus } from '@/bridge';
import { viewerHash, viewerWindowLabel } from './address';
import { useViewerStore } from './store';
import type { ViewerRef } from './types';

/** How long to wait for the shell to confirm a new window before carrying on. */
export const WINDOW_WAIT_MS = 4000;
const FALLBACK_ERROR = 'Cannot open the window';

/**
 * Shows an item: its own native window in the desktop shell (one per item, brought
 * forward when already open), the in-app dialog in a browser.
 */
export async function openViewer(ref: ViewerRef): Promise<void> {
  if (!isDesktop()) {
    useViewerStore.getState().show(ref);
    return;
  }
  const label = viewerWindowLabel(ref);
  if ((await getAllWindows()).includes(label)) {
    await setFocus(label);
    return;
  }
  const created = createWebviewWindow({
    label,
    url: `index.html${viewerHash(ref)}`,
    title: ref.title?.trim() || 'Document',
    width: 1100,
    height: 800,
    minWidth: 520,
    minHeight: 400,
    center: true,
    resizable: true,
    theme: 'dark',
    backgroundColor: '#0b0b0c',
    dragDropEnabled: false,
  }).catch((reason: unknown) => {
    throw new Error(shellText(reason));
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const fallback = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, WINDOW_WAIT_MS);
  });
  try {
    await Promise.race([created, fallback]);
  } finally {
    clearTimeout(timer);
  }
}

function shellText(reason: unknown): string {
  if (typeof reason === 'string' && reason) return reason;
  // The bridge wraps non-text reasons as JSON; only plain text is worth passing on.
  const message = reason instanceof Error ? reason.message : '';
  return message && !/^[[{"]/.test(message) ? message : FALLBACK_ERROR;
}
