import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import type { Message } from '../types';
import { useRevealRequest } from '../revealRequest';
import { Thread } from './Thread';

beforeAll(async () => {
  await initI18n();
});
afterEach(() => vi.restoreAllMocks());

const msg = (i: number, folded = false): Message => ({
  id: `m${i}`, role: i % 2 === 0 ? 'user' : 'assistant', content: `message ${i}`, created_at: '', attachments: [],
  tool_calls: [], sources: [], usage: null, folded,
});

function showThread(messages: Message[]) {
  const scroller = { current: document.createElement('div') };
  const noop = () => undefined;
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <Thread conversationId="c1" messages={messages} summary={null} streaming={false} fixedSkill={false} skills={[]}
        editingId={null} scroller={scroller} onRegenerate={noop} onResend={noop} onEditStart={noop} onEditCancel={noop}
        onEditSubmit={noop} onPinSkill={noop} />
    </QueryClientProvider>,
  );
}

describe('"Show in the conversation"', () => {
  it.each([
    ['an older message of a long thread, not drawn yet', 'm6'],
    ['a message folded behind the compacted divider', 'm1'],
  ])('brings %s into view', async (_label, target) => {
    // Two folded messages, then 28 more: only the last ones are drawn at first.
    const messages = [msg(0, true), msg(1, true), ...Array.from({ length: 28 }, (_, i) => msg(i + 2))];
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this.getAttribute('data-message-id') ?? '');
    });
    const view = showThread(messages);
    expect(view.container.querySelector(`[data-message-id="${target}"]`)).toBeNull();

    act(() => useRevealRequest.getState().reveal(target));
    await waitFor(() => expect(scrolled).toEqual([target]));
    expect(view.container.querySelector(`[data-message-id="${target}"]`)).not.toBeNull();
    expect(useRevealRequest.getState().request).toBeNull();
  });
});
