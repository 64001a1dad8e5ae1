// The kind of icon a chat asset shows, by its media type.

export type AssetIconKind = 'image' | 'sheet' | 'code' | 'archive' | 'document' | 'file';

export function isImageMime(mime: string | null | undefined): boolean {
  return /^image\//i.test(mime ?? '');
}

export function assetIconKind(mime: string | null | undefined): Exclude<AssetIconKind, 'image'> {
  const m = (mime ?? '').toLowerCase();
  if (m === 'text/csv' || m.includes('sheet') || m.includes('excel')) return 'sheet';
  if (m === 'text/html' || m.includes('svg') || m.includes('json') || m.includes('xml')) return 'code';
  if (m.includes('zip') || m.includes('compressed')) return 'archive';
  if (m === 'application/pdf' || m.startsWith('text/') || m.includes('word')) return 'document';
  return 'file';
}
