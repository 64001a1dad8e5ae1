import { describe, expect, it } from 'vitest';
import { pathLabel } from './pathLabel';

describe('pathLabel', () => {
  it.each([
    ['policies\\2026\\q1\\report.pdf', { label: '…/q1/report.pdf', title: 'policies/2026/q1/report.pdf', nested: true }],
    ['report.pdf', { label: 'Fallback', title: 'Fallback', nested: false }],
    ['  docs/report.pdf ', { label: 'docs/report.pdf', title: 'docs/report.pdf', nested: true }],
    ['//docs///report.pdf', { label: 'docs/report.pdf', title: 'docs/report.pdf', nested: true }],
    ['', { label: 'Fallback', title: 'Fallback', nested: false }],
    ['/report.pdf/', { label: 'Fallback', title: 'Fallback', nested: false }],
  ])('%j', (path, expected) => {
    expect(pathLabel(path, 'Fallback')).toEqual(expected);
  });
  it('treats a missing path as a bare name', () => {
    expect(pathLabel(null, 'x.txt')).toEqual({ label: 'x.txt', title: 'x.txt', nested: false });
  });
});
