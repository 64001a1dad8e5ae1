// What a tool call left behind: an artifact or generated files, read defensively from its result.
import type { ArtifactKind, ArtifactRef, ArtifactVisibility, GeneratedFile } from '../types';

const isString = (v: unknown): v is string => typeof v === 'string';
const VISIBILITIES: readonly ArtifactVisibility[] = ['private', 'internal', 'link'];

/** The artifact a result describes, with its defaults filled in; null when it is not one. */
export function artifactOf(result: unknown): ArtifactRef | null {
  if (!result || typeof result !== 'object') return null;
  const r = result as Record<string, unknown>;
  const view = r.view && typeof r.view === 'object' ? (r.view as Record<string, unknown>) : null;
  if (!isString(r.artifact_id) || !isString(r.title) || !isString(r.kind) || !isString(r.download_url) || !isString(view?.id)) {
    return null;
  }
  return {
    artifact_id: r.artifact_id,
    title: r.title,
    kind: r.kind as ArtifactKind,
    version: typeof r.version === 'number' ? r.version : 1,
    view: { source: isString(view.source) && view.source ? view.source : 'artifacts', id: view.id },
    download_url: r.download_url,
    share_path: isString(r.share_path) ? r.share_path : '',
    share_url: isString(r.share_url) ? r.share_url : null,
    visibility: VISIBILITIES.includes(r.visibility as ArtifactVisibility) ? (r.visibility as ArtifactVisibility) : 'private',
  };
}

/** The valid generated files of a result (a string id and file name each). */
export function generatedFilesOf(result: unknown): GeneratedFile[] {
  if (!result || typeof result !== 'object') return [];
  const files = (result as Record<string, unknown>).files;
  if (!Array.isArray(files)) return [];
  return files.filter((f): f is GeneratedFile => Boolean(f) && isString(f.id) && isString(f.filename)).map((f) => ({
    id: f.id,
    filename: f.filename,
    size: typeof f.size === 'number' ? f.size : undefined,
  }));
}

const EXTENSIONS: Record<string, string> = { html: 'html', markdown: 'md', svg: 'svg', text: 'txt' };

/** A safe file name for an artifact: characters file systems refuse become "-", plus the kind's extension. */
export function artifactFileName(title: string, kind: string): string {
  const base = title.replace(/[\\/:*?"<>|]/g, '-').trim() || 'artifact';
  return `${base}.${Object.hasOwn(EXTENSIONS, kind) ? EXTENSIONS[kind] : 'txt'}`;
}
