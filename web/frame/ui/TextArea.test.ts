import { describe, expect, it } from 'vitest';
import { fitHeight } from './TextArea';

describe('fitHeight', () => {
  // 19 px lines, 18 px of padding and borders.
  it.each([
    [10, 37, false],     // empty: one line
    [37, 37, false],
    [94, 94, false],     // four lines
    [246, 246, false],   // twelve lines exactly
    [400, 246, true],    // beyond twelve lines: capped and scrolling
  ])('content %i px → %i px (scrolls %s)', (content, height, scrolls) => {
    expect(fitHeight(content, 19, 18, 1, 12)).toEqual({ height, scrolls });
  });
});
