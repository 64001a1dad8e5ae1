import { describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { useRenameConversation } from './queries';
import { chatKeys } from './queryKeys';
import type { Conversation } from './types';

const renameConversation = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('./api', () => ({ conversationsApi: { renameConversation } }));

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
