import { describe, expect, it } from 'vitest';
import { reindexPercent } from './reindexProgress';

describe('reindexPercent', () => {
  it.each([
    [0, 0, 0],
    [3, 0, 0], // a base emptied while it ran
    [0, 7, 0],
    [1, 3, 33],
    [2, 3, 67], // to the nearest whole number, not truncated
    [1, 8, 13], // halves round up
    [7, 7, 100],
    [9, 7, 100], // capped when documents were counted twice
  ])('%i of %i is %i %%', (done, total, percent) => {
    expect(reindexPercent(done, total)).toBe(percent);
  });
});
