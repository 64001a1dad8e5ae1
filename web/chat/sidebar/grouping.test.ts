import { describe, expect, it } from 'vitest';
import { ageGroup, layoutConversations, localMidnight } from './grouping';
import { initials } from './initials';

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).toISOString();
const now = new Date(2026, 2, 10, 15, 30); // 10 March 2026, 15:30 local
const T = localMidnight(now);

describe('age groups', () => {
  it.each([
    [local(2026, 3, 10, 0, 0), 'today'],
    [local(2026, 3, 9, 23, 59), 'yesterday'],
    [local(2026, 3, 9, 0, 0), 'yesterday'],
    [local(2026, 3, 8, 23, 59), 'previous7Days'],
    [local(2026, 3, 3, 0, 0), 'previous7Days'],
    [local(2026, 3, 2, 23, 59), 'older'],
    ['not a date', 'older'],
    ['', 'older'],
  ])('%s → %s', (updatedAt, group) => {
    expect(ageGroup(updatedAt, T)).toBe(group);
  });
});

describe('conversation layout', () => {
  const conv = (id: string, updated_at: string, project_id: string | null = null) => ({ id, title: id, project_id, updated_at });

  it('files conversations under listed projects, sorts, and shows only groups with rows', () => {
    const layout = layoutConversations(
      [
        conv('old', local(2025, 1, 1)),
        conv('p-b1', local(2026, 3, 1), 'b'),
        conv('today-2', local(2026, 3, 10, 9)),
        conv('orphan', local(2026, 3, 10, 8), 'gone'),
        conv('today-1', local(2026, 3, 10, 12)),
        conv('p-b2', local(2026, 3, 10, 1), 'b'),
      ],
      [{ id: 'b', name: 'beta' }, { id: 'a', name: 'Alpha' }],
      now,
    );
    expect(layout.projects.map((p) => [p.project.name, p.conversations.map((c) => c.id)])).toEqual([
      ['Alpha', []],
      ['beta', ['p-b2', 'p-b1']],
    ]);
    expect(layout.unfiled.map((g) => [g.group, g.conversations.map((c) => c.id)])).toEqual([
      ['today', ['today-1', 'today-2', 'orphan']],
      ['older', ['old']],
    ]);
  });
});

describe('initials', () => {
  it.each([
    [{ display_name: 'Anna Maria Petrova', username: 'amp' }, 'AM'],
    [{ display_name: 'ümit', username: 'u' }, 'Ü'],
    [{ display_name: '   ', username: 'analyst' }, 'A'],
    [{ display_name: null, username: 'john doe' }, 'JD'],
    [{ display_name: '', username: '' }, '?'],
    [null, '?'],
  ])('%j → %s', (user, expected) => {
    expect(initials(user)).toBe(expected);
  });
});

describe('flattened rows', () => {
  it('hides the conversations of folded projects and leaves empty projects without any', async () => {
    const { flattenLayout } = await import('./rows');
    const layout = layoutConversations(
      [
        { id: 'a1', title: '', project_id: 'a', updated_at: local(2026, 3, 10, 9) },
        { id: 'b1', title: '', project_id: 'b', updated_at: local(2026, 3, 10, 9) },
        { id: 'u1', title: '', project_id: null, updated_at: local(2026, 3, 9, 9) },
      ],
      [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }, { id: 'e', name: 'E' }],
      now,
    );
    const rows = flattenLayout(layout, { b: true });
    expect(rows.map((r) => r.key)).toEqual(['h:projects', 'p:a', 'c:a1', 'p:b', 'p:e', 'h:yesterday', 'c:u1']);
    expect(rows.filter((r) => r.kind === 'project').map((r) => [r.project.id, r.count, r.open])).toEqual([
      ['a', 1, true], ['b', 1, false], ['e', 0, true],
    ]);
    expect(flattenLayout({ projects: [], unfiled: [] }, {})).toEqual([]);
  });
});
