/** Label, hover title and nesting of a relative path, with a fallback name for bare files. */
export function pathLabel(path: string | null | undefined, fallback: string): { label: string; title: string; nested: boolean } {
  const segments = (path ?? '').trim().replace(/\\/g, '/').split('/').filter((s) => s !== '');
  if (segments.length < 2) return { label: fallback, title: fallback, nested: false };
  const title = segments.join('/');
  const label = segments.length <= 2 ? title : `…/${segments.slice(-2).join('/')}`;
  return { label, title, nested: true };
}
