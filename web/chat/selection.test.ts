import { describe, expect, it, vi } from 'vitest';
import { reconcileModel } from './selection';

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
