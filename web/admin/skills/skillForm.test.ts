import { describe, expect, it } from 'vitest';
import type { AdminSkill } from '../api';
import { allSelected, keepListed, skillFileName, skillForm } from './skillForm';

const record: AdminSkill = {
  id: 'skill-1', slug: null, name: 'Memo', description: 'd', icon: '', system_prompt: null, about: null,
  tool_names: ['kb_search'], kb_ids: [], default_model: null, is_default: false,
};

describe('skill form', () => {
  it('edits the stored values, with absent texts empty, no icon as Sparkles and enabled unless false', () => {
    expect(skillForm(record)).toMatchObject({ system_prompt: '', about: '', icon: 'Sparkles', enabled: true });
    expect(skillForm({ ...record, enabled: false }).enabled).toBe(false);
    // The form owns its lists: ticking a tool must not change the cached record.
    skillForm(record).tool_names.push('web_search');
    expect(record.tool_names).toEqual(['kb_search']);
  });

  it('names an export by the identifier, else by the id', () => {
    expect(skillFileName(record)).toBe('skill-1.md');
    expect(skillFileName({ ...record, slug: 'credit-memo' })).toBe('credit-memo.md');
    expect(skillFileName({ ...record, slug: '' })).toBe('skill-1.md');
  });

  it('drops selected ids that left the list and keeps the rest in order', () => {
    const list = [{ id: 'a' }, { id: 'c' }];
    expect(keepListed(['c', 'b', 'a'], list)).toEqual(['c', 'a']);
    const same = ['a'];
    expect(keepListed(same, list)).toBe(same); // unchanged selection keeps its identity: no render loop
    expect(allSelected(['a', 'c'], list)).toBe(true);
    expect(allSelected(['a'], list)).toBe(false);
    expect(allSelected([], [])).toBe(false);
  });
});
