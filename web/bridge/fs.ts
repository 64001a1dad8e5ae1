import { invoke, isDesktop } from './ipc';

/** Bytes of a local file; outside the shell a file address yields no file (null). */
export async function readFile(path: string): Promise<Uint8Array | null> {
  if (!isDesktop()) return null;
  const answer = await invoke<ArrayBuffer | Uint8Array | number[]>('plugin:fs|read_file', { path });
  return toBytes(answer);
}

export async function writeFile(path: string, data: Uint8Array | ArrayBuffer): Promise<void> {
  await invoke('plugin:fs|write_file', data, { headers: { path: encodeURIComponent(path) } });
}

export function toBytes(answer: ArrayBuffer | Uint8Array | number[]): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer);
  throw new Error('Unexpected answer for a byte read');
}
