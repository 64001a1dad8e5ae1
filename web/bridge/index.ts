// Desktop shell check, raw bridge calls, and the shell services. Each service
// module is imported on first use so the main script carries none of them.
import type { ClipboardImage } from './clipboard';
import type { ShellEvent, Unlisten } from './event';
import type { WebviewWindowOptions } from './webview';
import type { CertificateDetails, CertificateReport } from './tls';

export { isDesktop, invoke } from './ipc';
export type { BrivanIpc, IpcArgs, IpcOptions } from './ipc';
export { isViewerWindow, MAIN_WINDOW, VIEWER_WINDOW_PREFIX } from './windowRole';
export {
  fileNameOf, pathOfFileAddress, readDroppedPaths, typeOfFileName, type ReadBytes, type ReadResult,
} from './droppedFiles';
export {
  NATIVE_DRAG_EVENTS, nativeDropPoint, parseNativeDrop, useNativeDrop,
  type NativeDragHandlers, type NativeDragKind, type NativeDrop, type NativeDropFile, type NativeDropFolder,
} from './useNativeDrop';
export type { ClipboardImage, ShellEvent, Unlisten, WebviewWindowOptions };
export type { CertificateDetails, CertificateProblem, CertificateReport } from './tls';

export async function openExternal(url: string): Promise<void> {
  return (await import('./opener')).openExternal(url);
}

export async function saveFile(blob: Blob, name: string): Promise<void> {
  return (await import('./save')).saveFile(blob, name);
}

export async function readFile(path: string): Promise<Uint8Array | null> {
  return (await import('./fs')).readFile(path);
}

export async function writeFile(path: string, data: Uint8Array | ArrayBuffer): Promise<void> {
  return (await import('./fs')).writeFile(path, data);
}

export async function getAllWindows(): Promise<string[]> {
  return (await import('./window')).getAllWindows();
}

export async function setFocus(label: string): Promise<void> {
  return (await import('./window')).setFocus(label);
}

export async function setTitle(label: string, value: string): Promise<void> {
  return (await import('./window')).setTitle(label, value);
}

export async function closeWindow(label: string): Promise<void> {
  return (await import('./window')).closeWindow(label);
}

export async function createWebviewWindow(options: WebviewWindowOptions): Promise<void> {
  return (await import('./webview')).createWebviewWindow(options);
}

export async function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  return (await import('./event')).listen(event, handler);
}

/**
 * Listens to a shell event from now until the returned function is called, also when that happens
 * before the listener is in place; a refused listen is dropped.
 */
export function subscribe<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): () => void {
  let stop: Unlisten | undefined;
  let stopped = false;
  void listen<T>(event, handler).then(
    (unlisten) => (stopped ? unlisten() : (stop = unlisten)),
    () => undefined,
  );
  return () => {
    stopped = true;
    stop?.();
  };
}

/** Sends an event to the listeners of one window. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return (await import('./event')).emitTo(label, event, payload);
}

export async function readClipboardImage(): Promise<ClipboardImage | null> {
  return (await import('./clipboard')).readClipboardImage();
}

export async function inspectCertificate(url: string): Promise<CertificateReport> {
  return (await import('./tls')).inspectCertificate(url);
}

export async function trustCertificate(url: string, sha256: string): Promise<void> {
  return (await import('./tls')).trustCertificate(url, sha256);
}

export async function forgetCertificate(url: string): Promise<boolean> {
  return (await import('./tls')).forgetCertificate(url);
}

export async function storedCertificate(url: string): Promise<CertificateDetails | null> {
  return (await import('./tls')).storedCertificate(url);
}

export async function sendNotification(tag: string, title: string, body: string): Promise<void> {
  return (await import('./notify')).sendNotification(tag, title, body);
}

export async function withdrawNotification(tag: string): Promise<void> {
  return (await import('./notify')).withdrawNotification(tag);
}

/** The persisted key-value file ("plugin:store|*"). */
export const store = {
  async load(path: string): Promise<number> {
    return (await import('./store')).loadStore(path);
  },
  async get(rid: number, key: string): Promise<unknown> {
    return (await import('./store')).storeGet(rid, key);
  },
  async set(rid: number, key: string, value: unknown): Promise<void> {
    return (await import('./store')).storeSet(rid, key, value);
  },
  async delete(rid: number, key: string): Promise<boolean> {
    return (await import('./store')).storeDelete(rid, key);
  },
  async save(rid: number): Promise<void> {
    return (await import('./store')).storeSave(rid);
  },
};
