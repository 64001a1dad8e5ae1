// A send refused because the server is writing as many answers as it takes: the answer says the server is
// busy, and the same message can be sent again from there.
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { chatStore } from './chatStore';
import { MessageView } from './message';

const fetchMock = vi.fn<typeof fetch>();

beforeAll(async () => {
  await initI18n();
});

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok-1', user: { username: 'ann' }, mustChangePassword: false });
});

afterEach(() => {
  chatStore.getState().reset();
  vi.unstubAllGlobals();
});

const lastAnswer = () => chatStore.getState().sessions.c1.messages.at(-1)!;

function showLastAnswer() {
  const onResend = () => chatStore.getState().resend({ conversationId: 'c1', model: 'm1' });
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <MessageView conversationId="c1" message={lastAnswer()} isLast streaming={false} onResend={onResend} />
    </QueryClientProvider>,
  );
}

it('a send refused with 503 and Retry-After shows the busy text and can be sent again', async () => {
  fetchMock.mockResolvedValueOnce(new Response('{"detail":"The server is writing too many answers at once"}', {
    status: 503, headers: { 'Retry-After': '5', 'Content-Type': 'application/json' },
  }));
  chatStore.getState().send({ conversationId: 'c1', content: 'hello', model: 'm1', attachmentIds: [] });
  await waitFor(() => expect(chatStore.getState().sessions.c1.streaming).toBe(false));

  const view = showLastAnswer();
  expect(screen.getByRole('alert').textContent).toContain('The server is busy right now. Try again in 5 seconds.');
  expect(screen.queryByText(/too many answers/)).toBeNull();

  fetchMock.mockResolvedValueOnce(new Response('event: message_start\ndata: {"message_id":"srv-1"}\n\nevent: message_end\ndata: {}\n\n', {
    status: 200, headers: { 'Content-Type': 'text/event-stream' },
  }));
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  await waitFor(() => expect(chatStore.getState().sessions.c1.streaming).toBe(false));
  expect(fetchMock).toHaveBeenCalledTimes(2);
  const bodies = fetchMock.mock.calls.map(([, init]) => JSON.parse(String(init?.body)));
  expect(bodies[1]).toEqual(bodies[0]);
  expect(chatStore.getState().sessions.c1.messages.map((m) => [m.role, m.id, m.error])).toEqual([
    ['user', expect.stringMatching(/^local-user-/), undefined],
    ['assistant', 'srv-1', undefined],
  ]);
  view.unmount();
});

it('a refusal without Retry-After offers no retry', async () => {
  fetchMock.mockResolvedValueOnce(new Response('', { status: 503 }));
  chatStore.getState().send({ conversationId: 'c1', content: 'hello' });
  await waitFor(() => expect(chatStore.getState().sessions.c1.streaming).toBe(false));
  showLastAnswer();
  expect(screen.getByRole('alert').textContent).toContain('The server is temporarily unavailable. Try again in a moment.');
  expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
});
