import { describe, expect, it } from 'vitest';
import { advanceSplitter, freshSplitter, MAX_GROWTH, splitZones, type SplitterState } from './splitter';

/** Feeds the display successive contents, as it would see them. */
function feed(...contents: string[]): SplitterState {
  return contents.reduce(advanceSplitter, freshSplitter());
}

describe('splitter', () => {
  it('deltas arriving between two displays form one growth record', () => {
    const s = feed('Hello', 'Hello, wor' + 'ld');
    expect(s.growth).toEqual([{ index: 0, start: 0, end: 5 }, { index: 1, start: 5, end: 12 }]);
    expect(advanceSplitter(s, 'Hello, world')).toBe(s);
  });

  it('keeps only the newest eight records', () => {
    let text = '';
    let s = freshSplitter();
    for (let i = 0; i < 12; i += 1) s = advanceSplitter(s, (text += `w${i} `));
    expect(s.growth).toHaveLength(MAX_GROWTH);
    expect(s.growth[0].index).toBe(4);
    expect(s.nextIndex).toBe(12);
  });

  it.each([
    ['a blank line after a paragraph moves the cut', 'one\n\ntwo', 5],
    ['a blank first line never moves the cut', '\nabc', 0],
    ['whitespace-only lines count as blank', 'one\n  \t\ntwo', 8],
    ['a blank line inside a backtick fence does not move the cut', 'x\n```js\na\n\nb\n', 0],
    ['a blank line inside a tilde fence indented by three does not move it', 'x\n   ~~~\na\n\n', 0],
    ['a fence indented by four spaces is no fence', 'x\n    ```\n\ny', 11],
    ['the blank line after the closing fence does', 'x\n```\na\n\nb\n```\n\nnext', 16],
    ['an incomplete last line is not scanned yet', 'one\n  ', 0],
  ])('%s', (_name, text, cut) => {
    expect(feed(text).cut).toBe(cut);
  });

  it('scans each line once across deltas, including a line completed later', () => {
    const s = feed('para\n', 'para\n  ', 'para\n  \nmore');
    expect(s.cut).toBe(8);
    expect(s.scanFrom).toBe(8);
    const fenced = feed('a\n``', 'a\n```\n', 'a\n```\n\n');
    expect(fenced.inFence).toBe(true);
    expect(fenced.cut).toBe(0);
  });

  it('starts afresh when the content no longer begins with what it saw', () => {
    const s = feed('first\n\nanswer', 'other');
    expect(s).toMatchObject({ seen: 'other', cut: 0, nextIndex: 1, growth: [{ index: 0, start: 0, end: 5 }] });
    // Long texts too: a regenerated answer of the same length, or a rewritten ending.
    const long = 'word '.repeat(400) + '\n\nend';
    expect(feed(long, 'W' + long.slice(1) + '!').nextIndex).toBe(1);
    expect(feed(long, long.slice(0, -3) + 'END!').nextIndex).toBe(1);
    expect(feed(long, long + ' more').nextIndex).toBe(2);
  });

  it('gives three zones while pending and all settled once done', () => {
    const parts = ['Intro para.\n\n', 'Second ', 'block ', 'grows'];
    let text = '';
    let s = freshSplitter();
    for (const p of parts) s = advanceSplitter(s, (text += p));
    const z = splitZones(s, text, true);
    expect(z.settled).toBe('Intro para.\n\n');
    // Tail starts at the second-newest record: "block " and "grows" fade in, "Second " is inline.
    expect(z.inline).toBe('Second ');
    expect(z.fresh).toEqual([{ index: 2, text: 'block ' }, { index: 3, text: 'grows' }]);
    expect(z.settled + z.inline + z.fresh.map((f) => f.text).join('')).toBe(text);

    const done = splitZones(s, text, false);
    expect(done).toMatchObject({ settled: text, inline: '', fresh: [], settledEnd: text.length, tail: text.length });
  });

  it('clips fresh spans at the settled end when the cut passes them', () => {
    let s = advanceSplitter(freshSplitter(), 'abc');
    s = advanceSplitter(s, 'abc\n\nde');
    const z = splitZones(s, 'abc\n\nde', true);
    expect(z).toMatchObject({ settled: 'abc\n\n', inline: '', fresh: [{ index: 1, text: 'de' }] });
    expect(splitZones(freshSplitter(), '', true)).toMatchObject({ settled: '', inline: '', fresh: [] });
  });
});
