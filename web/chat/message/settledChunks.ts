// While an answer streams, its settled Markdown is drawn block group by block group: each group
// ends where the settled end stood at some display, so finished groups are never parsed again.
// Two things in Markdown reach across blank lines, and a group boundary must not cut them, or
// what settled would change when the answer ends:
// - a block that carries on after a blank line (the next item of a loose list, an indented
//   continuation): the new text joins the group before it, which is parsed again with it;
// - reference definitions (links and footnotes) that resolve anywhere in the document: once one
//   has arrived, the settled text is parsed as a whole at each settle (not at each delta), so
//   references before and after it resolve as they will in the finished answer.

export interface SettledGroups {
  /** End of each group, in order; the first group starts at 0. */
  ends: readonly number[];
  /** A reference definition has settled: the settled text is one group from then on. */
  definitions: boolean;
}

export const NO_GROUPS: SettledGroups = Object.freeze({ ends: [], definitions: false });

const DEFINITION = /^ {0,3}\[(?:\^[^\]\s]+|[^\]\n]+)\]:/m;
const LIST_ITEM = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const INDENTED = /^(?: |\t)/;

/** The first line of `text` that is not blank, or null. */
function firstLine(text: string): string | null {
  for (const line of text.split('\n')) if (line.trim() !== '') return line;
  return null;
}

/** Whether the last block of `text` is a list: its last non-blank, non-indented line is an item. */
function endsInList(text: string): boolean {
  const lines = text.split('\n');
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i];
    if (line.trim() === '' || INDENTED.test(line)) continue;
    return LIST_ITEM.test(line);
  }
  return false;
}

/** Whether the text starting at `at` carries on the block that ends the text before it. */
function continuesBlock(content: string, previousStart: number, at: number, end: number): boolean {
  const next = firstLine(content.slice(at, end));
  if (next === null) return false;
  if (INDENTED.test(next)) return true;
  return LIST_ITEM.test(next) && endsInList(content.slice(previousStart, at));
}

/** Takes the settled end of the current display; starts over when the text was replaced. */
export function trackSettledGroups(groups: SettledGroups, settledEnd: number, content: string): SettledGroups {
  const { ends } = groups;
  const last = ends.length ? ends[ends.length - 1] : 0;
  if (settledEnd < last) {
    if (settledEnd <= 0) return NO_GROUPS;
    return { ends: [settledEnd], definitions: DEFINITION.test(content.slice(0, settledEnd)) };
  }
  if (settledEnd === last) return groups;
  const definitions = groups.definitions || DEFINITION.test(content.slice(last, settledEnd));
  if (definitions) return { ends: [settledEnd], definitions };
  if (ends.length > 0) {
    const previousStart = ends.length > 1 ? ends[ends.length - 2] : 0;
    if (continuesBlock(content, previousStart, last, settledEnd)) return { ends: [...ends.slice(0, -1), settledEnd], definitions };
  }
  return { ends: [...ends, settledEnd], definitions };
}

/** [start, end) of each group, in order. */
export function settledChunks(ends: readonly number[]): Array<[number, number]> {
  return ends.map((end, i) => [i === 0 ? 0 : ends[i - 1], end]);
}
