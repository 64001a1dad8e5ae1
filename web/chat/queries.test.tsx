import { describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { useConversation, useRenameConversation } from './queries';
import { chatKeys } from './queryKeys';
import type { Conversation } from './types';

const renameConversation = vi.hoisted(() => vi.fn(async () => undefined));
const getConversation = vi.hoisted(() => vi.fn());
vi.mock('./api', () => ({ conversationsApi: { renameConversation, getConversation } }));

describe('renaming a conversation', () => {
  it('gives the open conversation its new title at once, without refetching its messages', async () => {
    const client = new QueryClient();
    const record = { id: 'c1', title: 'Old', messages: [{ id: 'u1' }] } as unknown as Conversation;
    client.setQueryData(chatKeys.conversation('c1'), record);
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const { result } = renderHook(() => useRenameConversation(), { wrapper });
    act(() => {
      result.current.mutate({ id: 'c1', title: 'Budget review' });
    });
    await waitFor(() => expect(client.getQueryData<Conversation>(chatKeys.conversation('c1'))?.title).toBe('Budget review'));
    expect(client.getQueryData<Conversation>(chatKeys.conversation('c1'))?.messages).toBe(record.messages);
    expect(renameConversation).toHaveBeenCalledWith('c1', 'Budget review');
  });
});

describe('opening a conversation', () => {
  const setup = () => {
    getConversation.mockReset();
    const client = new QueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    return { client, wrapper };
  };
  const record = { id: 'c1', title: 'Budget', messages: [] } as unknown as Conversation;

  it('asks for it while the page renders, not once it has been drawn, and only once', async () => {
    const { wrapper } = setup();
    getConversation.mockResolvedValue(record);
    let requestedInRender = 0;
    const { result } = renderHook(() => {
      const query = useConversation('c1');
      requestedInRender = Math.max(requestedInRender, getConversation.mock.calls.length);
      return query;
    }, { wrapper });
    expect(requestedInRender).toBe(1);
    await waitFor(() => expect(result.current.data).toEqual(record));
    expect(getConversation).toHaveBeenCalledTimes(1);
  });

  it('does not ask again when the answer came in just before the page was drawn', async () => {
    const { client, wrapper } = setup();
    client.setQueryData(chatKeys.conversation('c1'), record);
    const { result } = renderHook(() => useConversation('c1'), { wrapper });
    expect(result.current.data).toEqual(record);
    await act(async () => { await Promise.resolve(); });
    expect(getConversation).not.toHaveBeenCalled();
  });
});
