// Splits a streaming answer into three zones so that full Markdown is parsed again only when a
// block is complete: settled Markdown, the block being written (inline Markdown), and the newest
// growth as plain fading spans. Each update scans only the lines that arrived since the last one.

export interface Growth {
  index: number;
  start: number;
  end: number;
}

export interface SplitterState {
  /** The content the display saw last. */
  seen: string;
  /** Newest last, at most MAX_GROWTH. */
  growth: Growth[];
  nextIndex: number;
  /** Offset just after the last blank line outside a fence. */
  cut: number;
  /** Offset of the first line not scanned yet. */
  scanFrom: number;
  inFence: boolean;
}

export interface FreshSpan {
  index: number;
  text: string;
}

export interface Zones {
  settledEnd: number;
  tail: number;
  /** Zone one: full Markdown. */
  settled: string;
  /** Zone two: Markdown laid out inline, running on into the fresh spans. */
  inline: string;
  /** Zone three: newest text, plain, fading in. */
  fresh: FreshSpan[];
}

export const MAX_GROWTH = 8;

const FENCE = /^[ \t]{0,3}(?:```|~~~)/;
const BLANK = /^\s*$/;

export function freshSplitter(): SplitterState {
  return { seen: '', growth: [], nextIndex: 0, cut: 0, scanFrom: 0, inFence: false };
}

/** Takes the answer's current content; returns the same state when nothing grew. */
export function advanceSplitter(state: SplitterState, content: string): SplitterState {
  let s = state;
  if (content !== s.seen && !extendsSeen(content, s.seen)) s = freshSplitter();
  if (content.length <= s.seen.length) return s;

  const growth = [...s.growth, { index: s.nextIndex, start: s.seen.length, end: content.length }];
  if (growth.length > MAX_GROWTH) growth.splice(0, growth.length - MAX_GROWTH);

  let { cut, inFence } = s;
  let lineStart = s.scanFrom;
  for (let nl = content.indexOf('\n', lineStart); nl !== -1; nl = content.indexOf('\n', lineStart)) {
    const line = content.slice(lineStart, nl);
    if (FENCE.test(line)) inFence = !inFence;
    else if (!inFence && lineStart !== 0 && BLANK.test(line)) cut = nl + 1;
    lineStart = nl + 1;
  }

  return { seen: content, growth, nextIndex: s.nextIndex + 1, cut, scanFrom: lineStart, inFence };
}

/** Whether `after` (from `advanceSplitter(before, …)`) started over because the text was replaced. */
export function restarted(before: SplitterState, after: SplitterState): boolean {
  // A display that grew adds exactly one record; one that did not returns the same state.
  return after !== before && after.nextIndex !== before.nextIndex + 1;
}

// Comparing the whole text seen on every delta would make each update cost as much as the
// answer is long. Answers only grow while they stream; a replaced text shows in its length, its
// beginning or the end of what was seen, so short texts are compared whole and long ones there.
const WHOLE_BELOW = 256;
const PROBE = 64;

function extendsSeen(content: string, seen: string): boolean {
  const n = seen.length;
  if (content.length < n) return false;
  if (n <= WHOLE_BELOW) return content.startsWith(seen);
  return (
    content.startsWith(seen.slice(0, PROBE)) &&
    content.slice(n - PROBE, n) === seen.slice(n - PROBE)
  );
}

export function splitZones(state: SplitterState, content: string, pending: boolean): Zones {
  const length = content.length;
  const settledEnd = pending ? Math.min(state.cut, length) : length;
  const { growth } = state;
  const anchor = growth.length >= 2 ? growth[growth.length - 2].start : growth.length === 1 ? growth[0].start : length;
  const tail = Math.max(settledEnd, anchor);

  const fresh: FreshSpan[] = [];
  for (const g of growth) {
    if (g.end <= tail) continue;
    const text = content.slice(Math.max(g.start, tail), Math.min(g.end, length));
    if (text) fresh.push({ index: g.index, text });
  }
  return {
    settledEnd,
    tail,
    settled: content.slice(0, settledEnd),
    inline: content.slice(settledEnd, tail),
    fresh,
  };
}
