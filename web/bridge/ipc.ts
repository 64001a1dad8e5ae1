// Transport to the desktop shell. The shell injects `window.__BRIVAN_IPC__`
// before any page script; its presence is the one test for "inside the shell".

export type IpcArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface IpcOptions {
  headers?: Record<string, string>;
}

export interface BrivanIpc {
  key: string;
  invoke(cmd: string, args?: IpcArgs, options?: IpcOptions): Promise<unknown>;
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __BRIVAN_IPC__?: BrivanIpc;
  }
}

export function ipc(): BrivanIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__BRIVAN_IPC__;
}

export function isDesktop(): boolean {
  return ipc() !== undefined;
}

/** Calls a shell command; rejects with the shell's error text, or when not in the shell. */
export function invoke<T = unknown>(cmd: string, args?: IpcArgs, options?: IpcOptions): Promise<T> {
  const bridge = ipc();
  if (!bridge) return Promise.reject(new Error('Not running inside the desktop shell'));
  try {
    return bridge.invoke(cmd, args, options).then(
      (value) => value as T,
      (reason: unknown) => Promise.reject(asError(reason)),
    );
  } catch (reason) {
    return Promise.reject(asError(reason));
  }
}

function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === 'string' ? reason : JSON.stringify(reason) ?? 'Bridge call failed');
}
