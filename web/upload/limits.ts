import type { IngestLimits, SkippedFile, UploadItem } from './types';

const patterns = new Map<string, RegExp>();

/** A glob with `*` and `?` as an anchored, case-insensitive pattern over one name; compiled once per text. */
export function globToPattern(glob: string): RegExp {
  let pattern = patterns.get(glob);
  if (!pattern) {
    let source = '';
    for (const ch of glob) {
      if (ch === '*') source += '[^/]*';
      else if (ch === '?') source += '[^/]';
      else source += ch.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }
    pattern = new RegExp(`^${source}$`, 'i');
    patterns.set(glob, pattern);
  }
  return pattern;
}

/** The first glob, in list order, that matches the name. */
export function firstMatchingGlob(name: string, globs: readonly string[]): string | undefined {
  return globs.find((glob) => globToPattern(glob).test(name));
}

/** Lower-case extension with its dot; none when the name has no dot or only a leading one. */
export function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot).toLowerCase() : null;
}

/** Splits items into those worth sending and those the server would refuse anyway. */
export function applyIngestLimits(
  items: readonly UploadItem[],
  limits: IngestLimits | null | undefined,
): { kept: UploadItem[]; skipped: SkippedFile[] } {
  if (!limits) return { kept: [...items], skipped: [] };
  const skipDirs = new Set(limits.skip_dirs.map((d) => d.toLowerCase()));
  const binaries = new Set(limits.binary_extensions.map((e) => e.toLowerCase()));
  const kept: UploadItem[] = [];
  const skipped: SkippedFile[] = [];
  for (const item of items) {
    const segments = item.relPath.replace(/\\/g, '/').split('/').filter((s) => s !== '');
    const name = (segments.at(-1) ?? item.file.name).toLowerCase();
    const skip = (code: SkippedFile['code'], detail: string) => skipped.push({ relPath: item.relPath, code, detail });

    if (segments.length > limits.max_depth) {
      skip('tooDeep', String(limits.max_depth));
      continue;
    }
    const folder = segments.slice(0, -1).find(
      (segment) => skipDirs.has(segment.toLowerCase()) || firstMatchingGlob(segment.toLowerCase(), limits.skip_globs) !== undefined,
    );
    if (folder !== undefined) {
      skip('skipDir', `${folder}/`);
      continue;
    }
    const glob = firstMatchingGlob(name, limits.skip_globs);
    if (glob !== undefined) {
      skip('skipGlob', glob);
      continue;
    }
    const extension = extensionOf(name);
    if (extension !== null && binaries.has(extension)) {
      skip('binary', extension);
      continue;
    }
    if (item.file.size > limits.max_file_bytes) {
      skip('tooLarge', String(limits.max_file_bytes));
      continue;
    }
    if (item.file.size <= 0) {
      skip('empty', '');
      continue;
    }
    kept.push(item);
  }
  return { kept, skipped };
}

export const BATCH_FILES = 50;
export const BATCH_BYTES = 20 * 1024 * 1024;

/** Batches of at most `maxFiles` files and `maxBytes` bytes, in order; a larger file travels alone. */
export function makeUploadBatches(items: readonly UploadItem[], maxFiles = BATCH_FILES, maxBytes = BATCH_BYTES): UploadItem[][] {
  const batches: UploadItem[][] = [];
  let current: UploadItem[] = [];
  let bytes = 0;
  for (const item of items) {
    if (current.length > 0 && (current.length >= maxFiles || bytes + item.file.size > maxBytes)) {
      batches.push(current);
      current = [];
      bytes = 0;
    }
    current.push(item);
    bytes += item.file.size;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}
