/** The instructions column: white space collapsed, cut to 90 characters; null when there is nothing to show. */
export function instructionsPreview(text: string | null | undefined): string | null {
  const flat = (text ?? '').replace(/\s+/g, ' ').trim();
  if (flat === '') return null;
  return flat.length > 90 ? `${flat.slice(0, 90)}…` : flat;
}
