import { describe, expect, it } from 'vitest';
import { advanceSplitter, freshSplitter, splitZones } from '../splitter';
import { settledChunks, trackSettledEnds } from './settledChunks';

/** Feeds `text` to the display in `step`-sized deltas, as the message view does, keeping the ends. */
function stream(text: string, step: number) {
  let state = freshSplitter();
  let ends: readonly number[] = [];
  for (let n = step; n < text.length + step; n += step) {
    const content = text.slice(0, n);
    state = advanceSplitter(state, content);
    ends = trackSettledEnds(ends, splitZones(state, content, true).settledEnd);
  }
  return { ends, state };
}

describe('settled chunks', () => {
  it('cut the settled text into groups that join back into it, each ending after a blank line', () => {
    const text = '# Title\n\nFirst paragraph.\n\n```js\nconst a = 1;\n\nconst b = 2;\n```\n\n- one\n- two\n\nTail being written';
    const { ends } = stream(text, 3);
    const chunks = settledChunks(ends);
    const settled = text.slice(0, ends[ends.length - 1]);
    expect(chunks.map(([s, e]) => text.slice(s, e)).join('')).toBe(settled);
    for (const [, e] of chunks) expect(text.slice(e - 2, e)).toBe('\n\n');
    // The blank line inside the fence never ends a group.
    expect(chunks.some(([s, e]) => text.slice(s, e).includes('```js') && !text.slice(s, e).includes('const b'))).toBe(false);
  });

  it('start over when the text is replaced, and stay put when nothing settled', () => {
    expect(trackSettledEnds([10, 20], 20)).toEqual([10, 20]);
    expect(trackSettledEnds([10, 20], 5)).toEqual([5]);
    expect(trackSettledEnds([10, 20], 0)).toEqual([]);
    expect(settledChunks([4, 9, 15])).toEqual([[0, 4], [4, 9], [9, 15]]);
  });
});
