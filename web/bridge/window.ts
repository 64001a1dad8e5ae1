import { invoke } from './ipc';

/** Labels of every open window of the shell. */
export async function getAllWindows(): Promise<string[]> {
  const labels = await invoke<unknown>('plugin:window|get_all_windows');
  return Array.isArray(labels) ? labels.filter((l): l is string => typeof l === 'string') : [];
}

export async function setFocus(label: string): Promise<void> {
  await invoke('plugin:window|set_focus', { label });
}

export async function setTitle(label: string, value: string): Promise<void> {
  await invoke('plugin:window|set_title', { label, value });
}

export async function closeWindow(label: string): Promise<void> {
  await invoke('plugin:window|close', { label });
}
