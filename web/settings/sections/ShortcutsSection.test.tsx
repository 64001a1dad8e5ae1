import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { ShortcutsSection } from './ShortcutsSection';

const fetchMock = vi.fn<typeof fetch>();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

beforeAll(async () => { await initI18n(); });
beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok', user: { username: 'ann' } });
});
afterEach(() => vi.unstubAllGlobals());

it('a shortcut list that cannot be read says so, not "No shortcuts yet", and Retry reads it again', async () => {
  fetchMock.mockResolvedValueOnce(json({ detail: 'Shortcuts are offline' }, 409));
  render(<QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}><ShortcutsSection /></QueryClientProvider>);
  expect(await screen.findByText('Could not load your shortcuts')).toBeInTheDocument();
  expect(screen.getByText('Shortcuts are offline')).toBeInTheDocument();
  expect(screen.queryByText('No shortcuts yet')).toBeNull();

  fetchMock.mockResolvedValueOnce(json({ items: [{ id: 's1', command: 'standup', text: 'Stand-up notes', mode: 'insert' }] }));
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  expect(await screen.findByText('/standup')).toBeInTheDocument();
});

it('a command longer than the server keeps is refused with a length message', async () => {
  fetchMock.mockResolvedValue(json({ items: [] }));
  render(<QueryClientProvider client={new QueryClient()}><ShortcutsSection /></QueryClientProvider>);
  fireEvent.click(await screen.findByRole('button', { name: 'New shortcut' }));
  fireEvent.change(screen.getByLabelText('Command'), { target: { value: 'a'.repeat(41) } });
  expect(screen.getByText('Use at most 40 characters.')).toBeInTheDocument();
  expect(screen.getByRole('button', { name: 'Create' })).toBeDisabled();
});
