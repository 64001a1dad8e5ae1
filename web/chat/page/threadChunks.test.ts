import { describe, expect, it } from 'vitest';
import type { Message } from '../types';
import { plainHeight } from './PlainMessage';
import { CHUNK_ROWS, chunkHeight, chunkRanges, ROW_GAP_PX } from './threadChunks';

const msg = (content: string, role: Message['role'] = 'assistant'): Message => ({
  id: content, role, content, created_at: '', attachments: [], tool_calls: [], sources: [], usage: null,
});

describe('cutting a thread into chunks', () => {
  const C = CHUNK_ROWS;
  it.each([
    ['an empty thread', 0, 0, []],
    ['a thread shorter than a chunk', 5, 0, [[0, 5]]],
    ['exactly two chunks', 2 * C, 0, [[0, C], [C, 2 * C]]],
    ['a partly drawn top chunk keeps its fixed boundary', 3 * C + 7, C + 3, [[C + 3, 2 * C], [2 * C, 3 * C], [3 * C, 3 * C + 7]]],
    ['drawing starts on a boundary', 2 * C + 1, C, [[C, 2 * C], [2 * C, 2 * C + 1]]],
  ])('%s', (_label, total, start, expected) => {
    const ranges = chunkRanges(total, start);
    expect(ranges.map((r) => [r.from, r.to])).toEqual(expected);
    // The chunks cover the drawn messages once, in order, each within its fixed slot.
    for (const r of ranges) expect(Math.floor(r.from / C)).toBe(Math.floor((r.to - 1) / C));
  });

  it('keeps every chunk under its key as messages arrive at the end or are drawn above', () => {
    const before = chunkRanges(3 * CHUNK_ROWS - 1, CHUNK_ROWS + 5);
    const after = chunkRanges(3 * CHUNK_ROWS + 2, 4);
    const byKey = new Map(after.map((r) => [r.key, r]));
    for (const r of before) {
      const now = byKey.get(r.key)!;
      expect(now.from).toBeLessThanOrEqual(r.from);
      expect(now.to).toBeGreaterThanOrEqual(r.to);
    }
    expect(new Set(after.map((r) => r.key)).size).toBe(after.length);
  });

  it('estimates a chunk as its rows and the gaps between them', () => {
    const rows = [msg('a short question', 'user'), msg('x'.repeat(500)), msg('one\ntwo\nthree')];
    expect(chunkHeight(rows)).toBe(rows.reduce((sum, m) => sum + plainHeight(m), 0) + 2 * ROW_GAP_PX);
    expect(chunkHeight([])).toBe(0);
  });
});
