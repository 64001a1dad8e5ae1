import { expect, it } from 'vitest';
import { formatTokens, thoughtSeconds } from './format';

it.each([
  [0, '0'], [-5, '0'], [Number.NaN, '0'], [Number.POSITIVE_INFINITY, '0'], [999.4, '999'], [999.6, '1000'],
  [1000, '1k'], [1500, '1.5k'], [12345, '12.3k'], [99_960, '100k'], [128_000, '128k'], [1_234_567, '1235k'],
])('formatTokens(%s) is %s', (value, text) => {
  expect(formatTokens(value)).toBe(text);
});

it.each([[0, 1], [1400, 1], [1499, 1], [1500, 2], [61_400, 61]])('%s ms of reasoning read as %s s', (ms, seconds) => {
  expect(thoughtSeconds(ms)).toBe(seconds);
});
