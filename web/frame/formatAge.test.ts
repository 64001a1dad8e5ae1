import { describe, expect, it } from 'vitest';
import { formatAge } from './formatAge';

describe('formatAge', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  const ago = (s: number) => new Date(now - s * 1000).toISOString();

  it.each([
    [0, 'now'], [59, 'now'], [60, '1m'], [3599, '59m'], [3600, '1h'], [86_399, '23h'], [86_400, '1d'],
    [29 * 86_400, '29d'], [-500, 'now'],
  ])('%i seconds ago reads %s', (seconds, text) => {
    expect(formatAge(ago(seconds), now)).toBe(text);
  });

  it('falls back to the locale date from 30 days on', () => {
    const iso = ago(30 * 86_400);
    expect(formatAge(iso, now)).toBe(new Date(iso).toLocaleDateString());
  });
});
