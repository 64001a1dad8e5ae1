/**
 * Stands in for a placeholder's value when one catalog text serves many rows: translated once with
 * `SLOT` as the value, the text is then filled in for each row without another lookup.
 */
export const SLOT = '\u0000';

/** A text translated with `SLOT` for a placeholder, as a function that puts a row's value there. */
export function slotted(text: string): (value: string) => string {
  const parts = text.split(SLOT);
  return (value) => parts.join(value);
}
