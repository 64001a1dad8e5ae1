// The desktop shell's file drag-and-drop events: the shell intercepts drops from the operating
// system, so pages that take files listen to these instead of (as well as) HTML5 drag events.
import { useEffect, useRef } from 'react';
import type { ShellEvent, Unlisten } from './event';
import { isDesktop } from './ipc';

const listen = async (event: string, handler: (e: ShellEvent) => void): Promise<Unlisten> =>
  (await import('./event')).listen(event, handler);

export const NATIVE_DRAG_EVENTS = {
  enter: 'brivan://drag-enter',
  over: 'brivan://drag-over',
  leave: 'brivan://drag-leave',
  drop: 'brivan://drag-drop',
} as const;

export type NativeDragKind = keyof typeof NATIVE_DRAG_EVENTS;
export type NativeDragHandlers = Partial<Record<NativeDragKind, (payload: unknown) => void>>;

/** Where the pointer was, in the page's coordinates, or null when the payload carries no position. */
export function nativeDropPoint(payload: unknown): { x: number; y: number } | null {
  const position = (payload as { position?: { x?: unknown; y?: unknown } } | null)?.position;
  const { x, y } = position ?? {};
  return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

// A drop's payload: absolute paths, and for each dropped folder the files below it (the page may
// read files but not list directories, so the shell lists them).
export interface NativeDropFile { path: string; relPath: string }
export interface NativeDropFolder { path: string; files: NativeDropFile[]; truncated: boolean }
export interface NativeDrop { paths: string[]; folders: NativeDropFolder[] }

const isString = (v: unknown): v is string => typeof v === 'string' && v.length > 0;
const record = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});

/** The shell's drop payload, with anything malformed left out. */
export function parseNativeDrop(payload: unknown): NativeDrop {
  const p = record(payload);
  const paths = Array.isArray(p.paths) ? p.paths.filter(isString) : [];
  const folders: NativeDropFolder[] = [];
  for (const raw of Array.isArray(p.folders) ? p.folders : []) {
    const f = record(raw);
    if (!isString(f.path)) continue;
    const files: NativeDropFile[] = [];
    for (const item of Array.isArray(f.files) ? f.files : []) {
      const entry = record(item);
      if (isString(entry.path) && isString(entry.relPath)) files.push({ path: entry.path, relPath: entry.relPath });
    }
    folders.push({ path: f.path, files, truncated: f.truncated === true });
  }
  return { paths, folders };
}

/** Subscribes to the shell's drag events while mounted (and `enabled`); a no-op outside the shell. */
export function useNativeDrop(handlers: NativeDragHandlers, enabled = true): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    if (!enabled || !isDesktop()) return;
    let alive = true;
    const stops: Unlisten[] = [];
    for (const kind of Object.keys(NATIVE_DRAG_EVENTS) as NativeDragKind[]) {
      listen(NATIVE_DRAG_EVENTS[kind], (e) => latest.current[kind]?.(e.payload)).then(
        (stop) => (alive ? stops.push(stop) : stop()),
        () => undefined,
      );
    }
    return () => {
      alive = false;
      stops.forEach((stop) => stop());
    };
  }, [enabled]);
}
