import { describe, expect, it } from 'vitest';
import { usageFileName, usageQueryOf, withParam } from './usageQuery';

const NOW = new Date('2026-03-31T12:00:00Z');

describe('usageQueryOf', () => {
  it('defaults to the 30 days ending now, by department', () => {
    expect(usageQueryOf(new URLSearchParams(), NOW)).toEqual({ from: '2026-03-02', to: '2026-03-31', group_by: 'department' });
  });
  it.each([
    ['group_by=week', 'department'],
    ['group_by=', 'department'],
    ['group_by=model', 'model'],
    ['group_by=day', 'day'],
  ])('%s groups by %s', (search, group) => {
    expect(usageQueryOf(new URLSearchParams(search), NOW).group_by).toBe(group);
  });
  it('takes the dates of the location and defaults empty ones', () => {
    expect(usageQueryOf(new URLSearchParams('from=2026-01-01&to='), NOW)).toMatchObject({ from: '2026-01-01', to: '2026-03-31' });
  });
});

describe('withParam', () => {
  it('sets a value and removes an emptied one, leaving the others', () => {
    const start = new URLSearchParams('from=2026-01-01&group_by=user');
    expect(withParam(start, 'to', '2026-02-01').toString()).toBe('from=2026-01-01&group_by=user&to=2026-02-01');
    expect(withParam(start, 'from', '').toString()).toBe('group_by=user');
    expect(start.toString()).toBe('from=2026-01-01&group_by=user');
  });
});

describe('usageFileName', () => {
  it('names the file after the UTC date of the export', () => {
    expect(usageFileName(new Date('2026-12-14T23:30:00-02:00'))).toBe('brivan-usage-2026-12-15.csv');
  });
});
