import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { chatStore, useUiPrefs } from '@/chat';
import { notify } from '@/frame/ui';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { ProjectComposer } from './ProjectComposer';

vi.setConfig({ testTimeout: 30_000 });

const answers: Record<string, unknown> = {
  'GET /api/v1/skills': { items: [{ id: 's1', name: 'One', description: '' }, { id: 's2', name: 'Two', description: '', is_default: true }] },
  'GET /api/v1/models': { items: [{ id: 'm-sick', name: 'Sick', healthy: false }, { id: 'm-ok', name: 'Fine', healthy: true }] },
  'GET /api/v1/me/shortcuts': { items: [] },
};
let creates: unknown[] = [];
let createStatus = 201;

beforeAll(() => initI18n());
beforeEach(() => {
  creates = [];
  createStatus = 201;
  useSession.setState({ hydrated: true, url: 'http://vesk.test', token: 'tok' });
  // Remembered from an earlier session: a model the server no longer lists, no skill.
  useUiPrefs.setState({ lastModel: 'm-retired', lastSkillId: null });
  vi.stubGlobal('fetch', vi.fn(async (url: string, init?: RequestInit) => {
    const key = `${init?.method ?? 'GET'} ${String(url).replace('http://vesk.test', '')}`;
    if (key === 'POST /api/v1/conversations') {
      creates.push(JSON.parse(String(init?.body)));
      return createStatus === 201
        ? new Response(JSON.stringify({ id: 'c-new', title: '', project_id: 'p1', updated_at: '' }), { status: 201 })
        : new Response('{"detail":"The workspace is busy"}', { status: createStatus });
    }
    if (key in answers) return new Response(JSON.stringify(answers[key]));
    return new Response('{"items":[]}');
  }));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function renderComposer() {
  const send = vi.spyOn(chatStore.getState(), 'send').mockReturnValue(true);
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <MemoryRouter initialEntries={['/projects/p1']}>
        <Routes>
          <Route path="/projects/:id" element={<ProjectComposer projectId="p1" />} />
          <Route path="/chat/:id" element={<p>conversation page</p>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { send, box: screen.getByPlaceholderText('Ask within this project…') as HTMLTextAreaElement };
}

/** Once the lists are in: the default skill and, in place of the vanished model, the first healthy one. */
async function choicesSettled() {
  await waitFor(() => expect(screen.getByRole('button', { name: /Pick a model/ })).toHaveTextContent('Fine'));
  await waitFor(() => expect(screen.getByRole('button', { name: /Pick a skill/ })).toHaveTextContent('Two'));
}

describe('ProjectComposer', () => {
  it('files the new conversation in the project, hands over the first message and opens it', async () => {
    const { send, box } = renderComposer();
    await choicesSettled();
    fireEvent.change(box, { target: { value: 'Where are the desk limits?' } });
    fireEvent.keyDown(box, { key: 'Enter', code: 'Enter' });
    await screen.findByText('conversation page');
    expect(creates).toEqual([{ project_id: 'p1', skill_id: 's2', model: 'm-ok' }]);
    expect(send).toHaveBeenCalledWith(expect.objectContaining({
      conversationId: 'c-new', content: 'Where are the desk limits?', model: 'm-ok', skillId: 's2', attachmentIds: [],
    }));
  });

  it('shows why a conversation could not start and gives the typed text back', async () => {
    createStatus = 503;
    const failed = vi.spyOn(notify, 'error');
    const { send, box } = renderComposer();
    await choicesSettled();
    fireEvent.change(box, { target: { value: 'Where are the desk limits?' } });
    fireEvent.keyDown(box, { key: 'Enter', code: 'Enter' });
    await waitFor(() => expect(failed).toHaveBeenCalledWith('The workspace is busy'));
    await waitFor(() => expect(box.value).toBe('Where are the desk limits?'));
    expect(send).not.toHaveBeenCalled();
    expect(screen.queryByText('conversation page')).toBeNull();
  });
});
