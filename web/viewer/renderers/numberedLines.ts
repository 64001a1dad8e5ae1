/** Lines of a text as the numbered view shows them: one trailing line break does not make a line. */
export function numberedLines(text: string): string[] {
  return text.replace(/\r?\n$/, '').split(/\r?\n/);
}
