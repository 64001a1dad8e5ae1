import { invoke, isDesktop } from './ipc';

/** Opens a URL in the system's handler (shell) or a new tab without opener or referrer. */
export async function openExternal(url: string): Promise<void> {
  if (isDesktop()) {
    await invoke('plugin:opener|open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
