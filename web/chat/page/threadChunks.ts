// A long thread is laid out in chunks of CHUNK_ROWS messages. A chunk whose messages are all still
// plain text is skipped by the browser's layout and paint while it is far from the view
// (content-visibility), standing in with its estimated or last known height, so scrolling and every
// change of the page lay out a few dozen chunks, not thousands of rows. Every message stays on the
// page: the browser's find in page and assistive technology reach all of them, and nothing has to
// be mounted before the reader can jump to it.
//
// Chunks are cut at fixed thread indexes (0–7, 8–15, …), so messages added at either end never
// move a row into another chunk, which would draw it afresh.
import type { Message } from '../types';
import { plainHeight } from './PlainMessage';

export const CHUNK_ROWS = 8;
/** The gap between rows, as in the stylesheet (.thread, .thread__chunk). */
export const ROW_GAP_PX = 22;

export interface ChunkRange {
  /** Stable for as long as the messages before it keep their places. */
  key: string;
  /** Thread indexes [from, to) of its messages. */
  from: number;
  to: number;
}

/** The chunks holding the messages [start, total) of a thread. */
export function chunkRanges(total: number, start: number): ChunkRange[] {
  const out: ChunkRange[] = [];
  for (let c = Math.floor(Math.max(0, start) / CHUNK_ROWS); c * CHUNK_ROWS < total; c++) {
    out.push({ key: `c${c}`, from: Math.max(start, c * CHUNK_ROWS), to: Math.min(total, (c + 1) * CHUNK_ROWS) });
  }
  return out;
}

/** About how tall a chunk of plain rows is before the browser has laid it out once. */
export function chunkHeight(messages: readonly Message[]): number {
  if (messages.length === 0) return 0;
  let sum = (messages.length - 1) * ROW_GAP_PX;
  for (const m of messages) sum += plainHeight(m);
  return sum;
}

const CHUNK_CLASS = 'thread__chunk';

/**
 * Whether a row's bottom is below `viewTop`. The row's chunk answers first when it lies wholly on
 * one side: the rows of a chunk the browser skips have no layout of their own, and asking for one
 * would lay the whole chunk out.
 */
export function rowEndsBelow(row: Element, viewTop: number): boolean {
  const chunk = row.parentElement;
  if (chunk?.classList.contains(CHUNK_CLASS)) {
    const box = chunk.getBoundingClientRect();
    if (box.bottom <= viewTop) return false;
    if (box.top > viewTop) return true;
  }
  return row.getBoundingClientRect().bottom > viewTop;
}

export const isChunk = (el: Element) => el.classList.contains(CHUNK_CLASS);
