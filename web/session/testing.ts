import type { BrivanIpc } from '@/bridge';

export interface FakeShell {
  file: Map<string, unknown>;
  calls: Array<{ cmd: string; args: unknown }>;
  ipc: BrivanIpc;
}

/** An in-memory stand-in for the shell's key-value file commands. */
export function fakeShell(options: { failLoad?: boolean; initial?: Record<string, unknown> } = {}): FakeShell {
  const file = new Map<string, unknown>(Object.entries(options.initial ?? {}));
  const calls: FakeShell['calls'] = [];
  const ipc: BrivanIpc = {
    key: 'test-key',
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const a = (args ?? {}) as { key: string; value: unknown };
      switch (cmd) {
        case 'plugin:store|load':
          if (options.failLoad) throw new Error('permission denied');
          return 1;
        case 'plugin:store|get':
          return [file.get(a.key) ?? null, file.has(a.key)];
        case 'plugin:store|set':
          file.set(a.key, a.value);
          return null;
        case 'plugin:store|delete':
          return file.delete(a.key);
        case 'plugin:store|save':
          return null;
        default:
          throw new Error(`unexpected command ${cmd}`);
      }
    },
    transformCallback: () => 0,
    unregisterCallback: () => undefined,
  };
  return { file, calls, ipc };
}
