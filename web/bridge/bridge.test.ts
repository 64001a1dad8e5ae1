import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BrivanIpc } from './ipc';
import { invoke, isDesktop, listen, openExternal, readClipboardImage, readFile, saveFile } from '.';

type Handler = (cmd: string, args: unknown, options?: { headers?: Record<string, string> }) => unknown;

/** Installs a shell whose commands are answered by `handle`; returns the recorded calls. */
function installShell(handle: Handler) {
  const calls: Array<{ cmd: string; args: unknown; headers?: Record<string, string> }> = [];
  const callbacks = new Map<number, (m: unknown) => void>();
  let nextId = 1;
  const ipc: BrivanIpc = {
    key: 'k',
    invoke: vi.fn(async (cmd, args, options) => {
      calls.push({ cmd, args, headers: options?.headers });
      return handle(cmd, args, options);
    }),
    transformCallback: (fn) => {
      callbacks.set(nextId, fn);
      return nextId++;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
  };
  window.__BRIVAN_IPC__ = ipc;
  return { calls, callbacks };
}

beforeEach(() => {
  delete window.__BRIVAN_IPC__;
});

afterEach(() => {
  delete window.__BRIVAN_IPC__;
  vi.restoreAllMocks();
});

describe('desktop shell check and invoke', () => {
  it('is true exactly when the bridge object exists', () => {
    expect(isDesktop()).toBe(false);
    installShell(() => null);
    expect(isDesktop()).toBe(true);
  });

  it("rejects with the shell's error text, and outside the shell", async () => {
    installShell(() => Promise.reject('command plugin:clipboard-manager|write_text not allowed'));
    await expect(invoke('plugin:clipboard-manager|write_text')).rejects.toThrow(
      'command plugin:clipboard-manager|write_text not allowed',
    );
    delete window.__BRIVAN_IPC__;
    await expect(invoke('diag_mode')).rejects.toBeInstanceOf(Error);
  });
});

describe('openExternal', () => {
  it('opens a new tab without opener or referrer in a browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://example.org/a');
    expect(open).toHaveBeenCalledWith('https://example.org/a', '_blank', 'noopener,noreferrer');
  });

  it("hands the URL to the system's handler in the shell", async () => {
    const { calls } = installShell(() => null);
    const open = vi.spyOn(window, 'open');
    await openExternal('mailto:a@b.test');
    expect(calls).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: 'mailto:a@b.test' }, headers: undefined }]);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('saveFile', () => {
  it('writes nothing when the save dialog is cancelled', async () => {
    const { calls } = installShell(() => null);
    await expect(saveFile(new Blob(['x']), 'report.csv')).resolves.toBeUndefined();
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
    expect(calls[0].args).toEqual({ options: { defaultPath: 'report.csv' } });
  });

  it('writes the bytes to the chosen path with the path URL-encoded', async () => {
    const { calls } = installShell((cmd) => (cmd === 'plugin:dialog|save' ? '/home/ann/My files/réport.csv' : null));
    await saveFile(new Blob(['a,b']), 'report.csv');
    expect(calls[1].cmd).toBe('plugin:fs|write_file');
    expect(calls[1].headers).toEqual({ path: encodeURIComponent('/home/ann/My files/réport.csv') });
    expect(new TextDecoder().decode(calls[1].args as Uint8Array)).toBe('a,b');
  });

  it('rejects when the write fails', async () => {
    installShell((cmd) => (cmd === 'plugin:dialog|save' ? '/etc/passwd' : Promise.reject('path not allowed')));
    await expect(saveFile(new Blob(['x']), 'x.txt')).rejects.toThrow('path not allowed');
  });

  it('downloads through a temporary link in a browser and revokes the address', async () => {
    const create = vi.fn(() => 'blob:test/1');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    await saveFile(new Blob(['x']), 'notes.md');
    expect(clicked).toHaveLength(1);
    expect(clicked[0].download).toBe('notes.md');
    expect(clicked[0].getAttribute('href')).toBe('blob:test/1');
    expect(clicked[0].isConnected).toBe(false);
    expect(revoke).toHaveBeenCalledWith('blob:test/1');
  });
});

describe('file and clipboard reads', () => {
  it('outside the shell a file address yields no file and the clipboard no image', async () => {
    await expect(readFile('/home/ann/a.txt')).resolves.toBeNull();
    await expect(readClipboardImage()).resolves.toBeNull();
  });

  it('reads file bytes in the shell', async () => {
    installShell(() => new Uint8Array([104, 105]).buffer);
    expect(await readFile('/home/ann/a.txt')).toEqual(new Uint8Array([104, 105]));
  });

  it('reads the clipboard image and gives none when the clipboard has none', async () => {
    const { calls } = installShell((cmd) => {
      if (cmd === 'plugin:clipboard-manager|read_image') return 7;
      if (cmd === 'plugin:image|size') return { width: 1, height: 2 };
      return new Uint8Array(8).fill(255).buffer;
    });
    expect(await readClipboardImage()).toEqual({ width: 1, height: 2, rgba: new Uint8Array(8).fill(255) });
    expect(calls.slice(1).map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:image|size', { rid: 7 }],
      ['plugin:image|rgba', { rid: 7 }],
      ['plugin:resources|close', { rid: 7 }],
    ]);

    installShell(() => Promise.reject('no image on the clipboard'));
    await expect(readClipboardImage()).resolves.toBeNull();
  });

  it('releases the image in the shell also when reading its pixels fails', async () => {
    const { calls } = installShell((cmd) => {
      if (cmd === 'plugin:clipboard-manager|read_image') return 9;
      if (cmd === 'plugin:image|size') return { width: 4, height: 4 };
      if (cmd === 'plugin:image|rgba') return Promise.reject('cannot read');
      return null;
    });
    expect(await readClipboardImage()).toBeNull();
    expect(calls.at(-1)).toMatchObject({ cmd: 'plugin:resources|close', args: { rid: 9 } });
  });
});

describe('listen', () => {
  it('delivers events to the handler until unlistened', async () => {
    const { calls, callbacks } = installShell((cmd) => (cmd === 'plugin:event|listen' ? 42 : null));
    const seen: unknown[] = [];
    const unlisten = await listen<{ paths: string[] }>('brivan://drag-drop', (e) => seen.push(e.payload));
    const listenCall = calls[0].args as { event: string; target: unknown; handler: number };
    expect(listenCall).toMatchObject({ event: 'brivan://drag-drop', target: { kind: 'Any' } });

    callbacks.get(listenCall.handler)!({ event: 'brivan://drag-drop', id: 42, payload: { paths: ['/tmp/a'] } });
    expect(seen).toEqual([{ paths: ['/tmp/a'] }]);

    unlisten();
    unlisten();
    expect(callbacks.size).toBe(0);
    expect(calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toEqual([
      { cmd: 'plugin:event|unlisten', args: { event: 'brivan://drag-drop', eventId: 42 }, headers: undefined },
    ]);
  });
});
