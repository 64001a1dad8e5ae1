import type { ViewerRef } from './types';

/** Native window label of an item: one window per (source, id). */
export function viewerWindowLabel(ref: Pick<ViewerRef, 'source' | 'id'>): string {
  return `viewer-${ref.source}-${ref.id}`.replace(/[^A-Za-z0-9\-/:_]/g, '_');
}

/** Fragment link of the viewer route for an item. */
export function viewerHash(ref: Pick<ViewerRef, 'source' | 'id'>): string {
  return `#/viewer/${ref.source}/${encodeURIComponent(ref.id)}`;
}

/** The viewer link as an absolute address on this page's origin and path. */
export function viewerLink(ref: Pick<ViewerRef, 'source' | 'id'>, location: Pick<Location, 'origin' | 'pathname'> = window.location): string {
  return `${location.origin}${location.pathname}${viewerHash(ref)}`;
}

/** Server path of an item's preview (the id is one path segment). */
export function previewPath(ref: Pick<ViewerRef, 'source' | 'id'>, suffix: '' | '/raw' | '/ticket' = ''): string {
  return `/preview/${encodeURIComponent(ref.source)}/${encodeURIComponent(ref.id)}${suffix}`;
}
