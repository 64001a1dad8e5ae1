import { invoke, ipc } from './ipc';

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => void;

/** Listens to a shell event; the returned function stops listening. */
export async function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  const bridge = ipc();
  if (!bridge) throw new Error('Not running inside the desktop shell');
  const callbackId = bridge.transformCallback((message) => handler(message as ShellEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callbackId });
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    bridge.unregisterCallback(callbackId);
    void invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
  };
}

/** Sends an event to the listeners of the window labelled `label`. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label }, event, payload: payload ?? null });
}
