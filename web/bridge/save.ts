import { invoke, isDesktop } from './ipc';

/**
 * Saves a blob under a suggested name: the native save dialog and a file write in
 * the shell (cancel ends quietly), a browser download elsewhere.
 */
export async function saveFile(blob: Blob, name: string): Promise<void> {
  if (isDesktop()) {
    const path = await invoke<string | null>('plugin:dialog|save', { options: { defaultPath: name } });
    if (path === null || path === undefined || path === '') return;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    await invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path) } });
    return;
  }
  const href = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = href;
    link.download = name;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(href);
  }
}
