import { describe, expect, it } from 'vitest';
import { INITIAL_LIST, applySearch, offsetWithin, pageRange, previousOffset, shortId, toggleSort, userQuery } from './userQuery';

describe('user list query', () => {
  it('sends q only with a search text, and every page of ten from its offset', () => {
    expect(userQuery(INITIAL_LIST)).toEqual({ sort: 'username', order: 'asc', limit: 10, offset: 0 });
    expect(userQuery({ ...INITIAL_LIST, q: 'ada', offset: 20 })).toEqual({ q: 'ada', sort: 'username', order: 'asc', limit: 10, offset: 20 });
  });

  it('returns to the first page when the search, the sort field or the order changes', () => {
    const paged = { ...INITIAL_LIST, offset: 30 };
    expect(applySearch(paged, '  ada ')).toMatchObject({ q: 'ada', offset: 0 });
    // The same text after trimming is no change: the page stays.
    expect(applySearch({ ...paged, q: 'ada' }, 'ada ')).toMatchObject({ offset: 30 });
    expect(toggleSort(paged, 'username')).toMatchObject({ sort: 'username', order: 'desc', offset: 0 });
    expect(toggleSort({ ...paged, order: 'desc' }, 'username')).toMatchObject({ order: 'asc' });
    expect(toggleSort({ ...paged, order: 'desc' }, 'role')).toMatchObject({ sort: 'role', order: 'asc', offset: 0 });
  });

  it.each([
    [0, 0, { from: 0, to: 0, hasPrevious: false, hasNext: false }],
    [0, 25, { from: 1, to: 10, hasPrevious: false, hasNext: true }],
    [20, 25, { from: 21, to: 25, hasPrevious: true, hasNext: false }],
    [10, 20, { from: 11, to: 20, hasPrevious: true, hasNext: false }],
  ])('offset %i of %i shows its range and paging', (offset, total, expected) => {
    expect(pageRange(offset, total)).toMatchObject(expected);
  });

  it.each([
    [10, 10, 0], // the only row of the second page was deleted
    [20, 11, 10],
    [30, 0, 0],
    [10, 25, 10], // a page with rows stays
    [0, 0, 0],
  ])('offset %i past a total of %i steps back to %i', (offset, total, expected) => {
    expect(offsetWithin(offset, total)).toBe(expected);
  });

  it('never pages before the first row', () => {
    expect(previousOffset(5)).toBe(0);
    expect(previousOffset(20)).toBe(10);
  });

  it('shortens ids longer than twelve characters', () => {
    expect(shortId('abcdefghijkl')).toBe('abcdefghijkl');
    expect(shortId('abcdefghijklm')).toBe('abcdefgh…');
  });
});
