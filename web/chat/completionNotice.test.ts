import { describe, expect, it, vi } from 'vitest';
import { CompletionNotifier, noticeBody, shouldNotify, type Attention } from './completionNotice';
import type { AnswerEnd } from './store/createChatStore';

const end = (over: Partial<AnswerEnd> = {}): AnswerEnd => ({ conversationId: 'c1', content: 'Answer', error: null, aborted: false, ...over });

describe('shouldNotify', () => {
  const cases: [string, boolean, AnswerEnd, Attention, boolean][] = [
    ['preference off', false, end(), { focused: false, viewing: null }, false],
    ['window unfocused, same conversation', true, end(), { focused: false, viewing: 'c1' }, true],
    ['focused, another conversation', true, end(), { focused: true, viewing: 'c2' }, true],
    ['focused, another screen', true, end(), { focused: true, viewing: null }, true],
    ['focused on this conversation', true, end(), { focused: true, viewing: 'c1' }, false],
    ['ended with an error, elsewhere', true, end({ error: 'boom' }), { focused: true, viewing: null }, true],
    ['stopped by the user', true, end({ aborted: true }), { focused: false, viewing: null }, false],
  ];
  it.each(cases)('%s', (_name, enabled, e, attention, expected) => {
    expect(shouldNotify(enabled, e, attention)).toBe(expected);
  });
});

describe('noticeBody', () => {
  it.each([
    ['the first non-blank line, Markdown marks removed', end({ content: '\n\n## Liquidity policy\nDetails' }), 'Liquidity policy'],
    ['a list item', end({ content: '- first point\n- second' }), 'first point'],
    ['the error in place of the text', end({ content: 'partial', error: 'No model endpoint is available' }), 'No model endpoint is available'],
    ['an empty answer', end({ content: '  \n' }), 'The response is ready.'],
    ['a long line, shortened', end({ content: 'x'.repeat(400) }), `${'x'.repeat(159)}…`],
  ])('%s', (_name, e, expected) => {
    expect(noticeBody(e, 'The response is ready.')).toBe(expected);
  });
});

describe('CompletionNotifier', () => {
  const away: Attention = { focused: false, viewing: null };
  const setup = () => {
    const sink = { show: vi.fn(), withdraw: vi.fn() };
    return { sink, notifier: new CompletionNotifier(sink) };
  };

  it('shows one notification per conversation under its id, a newer one replacing it, and withdraws it once seen', () => {
    const { sink, notifier } = setup();
    notifier.answerEnded(end({ content: 'first' }), true, away, 'Budget', '');
    notifier.answerEnded(end({ content: 'second' }), true, away, 'Budget', '');
    notifier.answerEnded(end({ conversationId: 'c2', content: 'other' }), true, away, 'Plan', '');
    expect(sink.show.mock.calls).toEqual([['c1', 'Budget', 'first'], ['c1', 'Budget', 'second'], ['c2', 'Plan', 'other']]);
    notifier.seen('c1');
    notifier.seen('c1');
    notifier.seen('c3');
    expect(sink.withdraw.mock.calls).toEqual([['c1']]);
  });

  it('shows nothing for an aborted answer or the conversation in view', () => {
    const { sink, notifier } = setup();
    expect(notifier.answerEnded(end({ aborted: true }), true, away, 'Budget', '')).toBe(false);
    expect(notifier.answerEnded(end(), true, { focused: true, viewing: 'c1' }, 'Budget', '')).toBe(false);
    notifier.seen('c1');
    expect(sink.show).not.toHaveBeenCalled();
    expect(sink.withdraw).not.toHaveBeenCalled();
  });
});
