// The text area grows with its content up to a limit: 240 px, or six lines + 20 px on narrow screens.
export const MAX_HEIGHT_PX = 240;
const NARROW_LINES = 6;
const NARROW_EXTRA_PX = 20;
const FALLBACK_LINE_PX = 22;

export function heightLimit(narrow: boolean, lineHeight: number): number {
  if (!narrow) return MAX_HEIGHT_PX;
  const line = Number.isFinite(lineHeight) && lineHeight > 0 ? lineHeight : FALLBACK_LINE_PX;
  return Math.round(line * NARROW_LINES + NARROW_EXTRA_PX);
}

export function fitTextArea(el: HTMLTextAreaElement | null, narrow: boolean): void {
  if (!el) return;
  const limit = heightLimit(narrow, parseFloat(getComputedStyle(el).lineHeight));
  el.style.height = 'auto';
  el.style.height = `${Math.min(el.scrollHeight, limit)}px`;
}
