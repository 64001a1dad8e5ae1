import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { reconcileModel, useModelSkillSelection } from './selection';
import type { Conversation, Model } from './types';

const post = vi.fn(async (..._args: unknown[]) => ({ id: 'c-new' }));
vi.mock('@/api', () => ({ api: { post: (...args: unknown[]) => post(...args) } }));

describe('model choice', () => {
  const models = [
    { id: 'sick', name: 'Sick', healthy: false },
    { id: 'unchecked', name: 'Unchecked', healthy: null },
    { id: 'good', name: 'Good', healthy: true },
  ];
  it.each([
    ['a listed model stays', 'unchecked', models, 'unchecked'],
    ['a vanished model becomes the first healthy one', 'gone', models, 'good'],
    ['no selection takes the first healthy one', null, models, 'good'],
    ['without a healthy model the first one', 'gone', models.slice(0, 2), 'sick'],
    ['an empty list changes nothing', 'gone', [], 'gone'],
  ])('%s', (_name, selected, list, expected) => {
    expect(reconcileModel(selected, list)).toBe(expected);
  });
});

describe('creating a conversation', () => {
  it.each([
    [{ skill_id: 'auto', model: 'm1' }, { model: 'm1' }],
    [{ skill_id: '', model: null }, {}],
    [{ skill_id: 'gone-skill', project_id: 'p1' }, { project_id: 'p1', skill_id: 'gone-skill' }],
  ])('%j sends %j', async (fields, body) => {
    const { conversationsApi } = await import('./api');
    post.mockClear();
    await conversationsApi.createConversation(fields);
    expect(post).toHaveBeenCalledWith('/conversations', body);
  });
});

describe('the conversation record and the user\'s choice', () => {
  const listed: Model[] = [
    { id: 'sick', name: 'Sick', healthy: false },
    { id: 'm-rec', name: 'Recorded', healthy: true },
    { id: 'm-two', name: 'Two', healthy: true },
  ];
  const record = (over: Partial<Conversation>): Conversation => ({
    id: 'c1', title: 'T', project_id: null, updated_at: '2026-01-01T00:00:00Z',
    skill_id: 's-rec', model: 'm-rec', messages: [], summary: null, ...over,
  });
  type Props = { conv: Conversation | undefined; models: Model[] | undefined };

  it('applies the record once; a refetched record after an answer keeps the later pick', () => {
    const { result, rerender } = renderHook(({ conv, models }: Props) => useModelSkillSelection(conv, models), {
      initialProps: { conv: undefined, models: listed } as Props,
    });
    rerender({ conv: record({}), models: listed });
    expect([result.current.model, result.current.skillId]).toEqual(['m-rec', 's-rec']);

    act(() => {
      result.current.pickModel('m-two');
      result.current.pickSkill('s-two');
    });
    // Every stream end fetches the record again: a new object with the old choices.
    rerender({ conv: record({}), models: [...listed] });
    expect([result.current.model, result.current.skillId]).toEqual(['m-two', 's-two']);

    rerender({ conv: record({ id: 'c2', skill_id: 's-other', model: 'm-rec' }), models: listed });
    expect([result.current.model, result.current.skillId]).toEqual(['m-rec', 's-other']);
  });

  it.each([
    ['the models arrived first', true],
    ['the record arrived first', false],
  ])('a recorded model no longer listed becomes the first healthy one when %s', (_label, modelsFirst) => {
    const conv = record({ model: 'retired' });
    const { result, rerender } = renderHook(({ conv: c, models }: Props) => useModelSkillSelection(c, models), {
      initialProps: (modelsFirst ? { conv: undefined, models: listed } : { conv, models: undefined }) as Props,
    });
    rerender({ conv, models: listed });
    expect(result.current.model).toBe('m-rec');
  });
});
