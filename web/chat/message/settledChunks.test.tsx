import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { Markdown } from '../markdown';
import { advanceSplitter, freshSplitter, splitZones } from '../splitter';
import { NO_GROUPS, settledChunks, trackSettledGroups, type SettledGroups } from './settledChunks';

/** The blocks a Markdown text is drawn as, without the wrapper of one render and the line breaks between blocks. */
const html = (text: string) =>
  renderToStaticMarkup(<Markdown>{text}</Markdown>)
    .replace(/^<div class="md">/, '')
    .replace(/<\/div>$/, '')
    .replace(/>\n+</g, '><');

/**
 * Feeds `text` to the display in `step`-sized deltas, as the message view does; `check` sees the
 * groups and the content at every display.
 */
function stream(text: string, step: number, check?: (groups: SettledGroups, content: string) => void) {
  let state = freshSplitter();
  let groups: SettledGroups = NO_GROUPS;
  for (let n = step; n < text.length + step; n += step) {
    const content = text.slice(0, n);
    state = advanceSplitter(state, content);
    groups = trackSettledGroups(groups, splitZones(state, content, true).settledEnd, content);
    check?.(groups, content);
  }
  return groups;
}

describe('settled groups', () => {
  it('cut the settled text into groups that join back into it, each ending after a blank line', () => {
    const text = '# Title\n\nFirst paragraph.\n\n```js\nconst a = 1;\n\nconst b = 2;\n```\n\n- one\n- two\n\nTail being written';
    const { ends } = stream(text, 3);
    const chunks = settledChunks(ends);
    expect(chunks.length).toBeGreaterThan(2);
    const settled = text.slice(0, ends[ends.length - 1]);
    expect(chunks.map(([s, e]) => text.slice(s, e)).join('')).toBe(settled);
    for (const [, e] of chunks) expect(text.slice(e - 2, e)).toBe('\n\n');
    // The blank line inside the fence never ends a group.
    expect(chunks.some(([s, e]) => text.slice(s, e).includes('```js') && !text.slice(s, e).includes('const b'))).toBe(false);
  });

  it.each([
    ['a loose list', '1. First item\n\n2. Second item\n\n   more of the second\n\n3. Third\n\nAfter the list.\n\nEnd'],
    ['link definitions after their use', 'See the [policy][p] and the [guide][g].\n\nMore text.\n\n[p]: https://a.test/p\n[g]: https://a.test/g\n\nAfter [p] again.\n\nEnd'],
    ['a link definition before its use', '[p]: https://a.test/p\n\nUse [the policy][p].\n\nParagraph.\n\nAgain [the policy][p].\n\nEnd'],
    ['footnotes', 'Claim one.[^1]\n\nClaim two.[^2]\n\n[^1]: First source.\n[^2]: Second source.\n\nMore after.[^1]\n\nEnd'],
  ])('draw %s while streaming as the settled text parsed whole', (_label, text) => {
    let checked = 0;
    stream(text, 5, (groups, content) => {
      if (groups.ends.length === 0) return;
      const drawn = settledChunks(groups.ends).map(([s, e]) => html(content.slice(s, e))).join('');
      expect(drawn).toBe(html(content.slice(0, groups.ends[groups.ends.length - 1])));
      checked += 1;
    });
    expect(checked).toBeGreaterThan(3);
  });

  it('keep plain paragraphs in their own groups, so finished groups are not parsed again', () => {
    const text = Array.from({ length: 12 }, (_, i) => `Paragraph ${i} of the answer.`).join('\n\n') + '\n\nTail';
    expect(stream(text, 4).ends.length).toBeGreaterThanOrEqual(10);
  });

  it('start over when the text is replaced, and stay put when nothing settled', () => {
    const groups = { ends: [10, 20], definitions: false };
    const content = 'x'.repeat(30);
    expect(trackSettledGroups(groups, 20, content)).toBe(groups);
    expect(trackSettledGroups(groups, 5, content)).toEqual({ ends: [5], definitions: false });
    expect(trackSettledGroups(groups, 0, content)).toBe(NO_GROUPS);
    expect(settledChunks([4, 9, 15])).toEqual([[0, 4], [4, 9], [9, 15]]);
  });
});
