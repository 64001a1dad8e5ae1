import { invoke } from './ipc';

// The persisted key-value file of the shell ("plugin:store|*").

export function loadStore(path: string): Promise<number> {
  return invoke<number>('plugin:store|load', { path, options: { autoSave: true } });
}

/** The stored value, or undefined when the key is absent. */
export async function storeGet(rid: number, key: string): Promise<unknown> {
  const answer = await invoke<[unknown, boolean] | null>('plugin:store|get', { rid, key });
  if (!Array.isArray(answer) || !answer[1]) return undefined;
  return answer[0];
}

export async function storeSet(rid: number, key: string, value: unknown): Promise<void> {
  await invoke('plugin:store|set', { rid, key, value });
}

export async function storeDelete(rid: number, key: string): Promise<boolean> {
  return Boolean(await invoke('plugin:store|delete', { rid, key }));
}

export async function storeSave(rid: number): Promise<void> {
  await invoke('plugin:store|save', { rid });
}
