// Cited sources folded into one chip per document.
import type { Source } from '../types';

export interface SourceGroup {
  document_id: string | null;
  filename: string;
  path?: string;
  page: number | null;
  fragments: number;
  score: number;
}

/** One group per document id (or file name when the id is empty), in order of first appearance. */
export function groupSources(sources: readonly Source[]): SourceGroup[] {
  const groups = new Map<string, SourceGroup>();
  for (const s of sources) {
    const key = s.document_id ? `id:${s.document_id}` : `name:${s.filename}`;
    const score = typeof s.score === 'number' && Number.isFinite(s.score) ? s.score : 0;
    const group = groups.get(key);
    if (group) {
      group.fragments += 1;
      group.score = Math.max(group.score, score);
    } else {
      groups.set(key, { document_id: s.document_id, filename: s.filename, path: s.path, page: s.page ?? null, fragments: 1, score });
    }
  }
  return [...groups.values()];
}

export interface PathLabel {
  label: string;
  title: string;
  nested: boolean;
}

/** A short label for a folder path: the fallback for flat paths, "…/a/b" for deep ones. */
export function pathLabel(path: string | null | undefined, fallback: string): PathLabel {
  const segments = (path ?? '').trim().replace(/\\/g, '/').split('/').filter(Boolean);
  if (segments.length < 2) return { label: fallback, title: fallback, nested: false };
  const title = segments.join('/');
  const label = segments.length <= 2 ? title : `…/${segments.slice(-2).join('/')}`;
  return { label, title, nested: true };
}
