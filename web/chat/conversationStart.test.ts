import { beforeAll, describe, expect, it, vi } from 'vitest';
import { ApiError, queryClient } from '@/api';
import { initI18n } from '@/i18n';
import { compactConversation, startConversation } from './conversationStart';

const notify = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
const calls = vi.hoisted(() => ({
  compact: vi.fn(),
  create: vi.fn(),
}));
vi.mock('@/frame/ui', () => ({ notify }));
vi.mock('./api', () => ({
  conversationsApi: { compactConversation: calls.compact, createConversation: calls.create },
}));

beforeAll(() => initI18n());

describe('compaction', () => {
  it('runs once at a time, tells the result in compact tokens and refetches the conversation', async () => {
    let finish!: (v: unknown) => void;
    calls.compact.mockImplementation(() => new Promise((r) => { finish = r; }));
    const invalidate = vi.spyOn(queryClient, 'invalidateQueries');
    const first = compactConversation('c1');
    expect(await compactConversation('c1')).toBe(false);
    finish({ folded_messages: 3, before_tokens: 12_345, after_tokens: 1500 });
    expect(await first).toBe(true);
    expect(notify.success).toHaveBeenCalledWith('Context compacted: 3 messages → summary, ~12.3k → ~1.5k tokens');
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ['conversation', 'c1'] });
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ['conversation', 'c1', 'context'] });

    calls.compact.mockResolvedValueOnce({ folded_messages: 1, before_tokens: 999.6, after_tokens: 10 });
    await compactConversation('c1');
    expect(notify.success).toHaveBeenLastCalledWith('Context compacted: 1 message → summary, ~1000 → ~10 tokens');
  });

  it.each([
    ['a server that says so', () => calls.compact.mockRejectedValueOnce(new ApiError(409, 'Nothing to compact'))],
    ['a server that folded nothing', () => calls.compact.mockResolvedValueOnce({ folded_messages: 0, before_tokens: 80, after_tokens: 80 })],
  ])('with nothing to fold, says so instead of reporting success (%s)', async (_label, answer) => {
    notify.success.mockClear();
    notify.error.mockClear();
    answer();
    expect(await compactConversation('c3')).toBe(false);
    expect(notify.info).toHaveBeenLastCalledWith('Nothing to compact yet: only the latest exchange is in the context.');
    expect(notify.success).not.toHaveBeenCalled();
    expect(notify.error).not.toHaveBeenCalled();
  });

  it('shows a failure and lets the next compaction run', async () => {
    calls.compact.mockRejectedValueOnce(new Error('Cannot reach the server'));
    expect(await compactConversation('c2')).toBe(false);
    expect(notify.error).toHaveBeenCalledWith('Cannot reach the server');
    calls.compact.mockResolvedValueOnce({ folded_messages: 2, before_tokens: 10, after_tokens: 5 });
    expect(await compactConversation('c2')).toBe(true);
  });
});

it('a conversation that cannot be created reports why and yields no id', async () => {
  calls.create.mockRejectedValueOnce(new Error('Value error, unknown skill'));
  expect(await startConversation({ skill_id: 'x' })).toBeNull();
  expect(notify.error).toHaveBeenCalledWith('Value error, unknown skill');
  calls.create.mockResolvedValueOnce({ id: 'c-new', title: '', project_id: null, updated_at: '' });
  expect(await startConversation({})).toBe('c-new');
});
