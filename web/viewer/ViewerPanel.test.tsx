import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { isViewerWindow } from '@/bridge';
import { ViewerPanel } from './ViewerPanel';

vi.mock('@/bridge', async (original) => ({ ...(await original<typeof import('@/bridge')>()), isViewerWindow: vi.fn(() => false) }));
import type { Preview } from './types';

const SERVER = 'http://vesk.test';

const preview = (over: Partial<Preview>): Preview => ({
  kind: 'text',
  title: null,
  filename: 'notes.txt',
  mime: 'text/plain',
  size_bytes: 1536,
  language: null,
  truncated: false,
  content: 'hello',
  tables: [],
  download_url: '/api/v1/files/1/download',
  ...over,
});

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

let answers: Record<string, () => Response>;
const fetchMock = vi.fn(async (input: RequestInfo | URL) => {
  const path = String(input).slice(SERVER.length);
  const answer = answers[path];
  return answer ? answer() : json(404, { detail: 'Not Found' });
});

function renderPanel(node: ReactNode) {
  const client = new QueryClient();
  const wrap = (n: ReactNode) => <QueryClientProvider client={client}>{n}</QueryClientProvider>;
  const view = render(wrap(node));
  return { ...view, rerender: (n: ReactNode) => view.rerender(wrap(n)) };
}

beforeAll(() => initI18n());
beforeEach(() => {
  answers = {};
  fetchMock.mockClear();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ hydrated: true, url: SERVER, token: 'tok', user: { username: 'u' } });
});
afterEach(() => vi.unstubAllGlobals());

describe('ViewerPanel', () => {
  it('heads the item with its title, file name, size and language, and draws it by kind', async () => {
    answers['/api/v1/preview/files/a%2Fb'] = () =>
      json(200, preview({ kind: 'code', title: 'Parser', filename: 'parse.py', language: 'python', content: 'a\nb\n' }));
    renderPanel(<ViewerPanel viewRef={{ source: 'files', id: 'a/b', title: 'Waiting' }} />);
    expect(screen.getByRole('heading', { name: 'Waiting' })).toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Parser' })).toBeInTheDocument();
    expect(screen.getByText('parse.py')).toBeInTheDocument();
    expect(screen.getByText('1.5 KB')).toBeInTheDocument();
    expect(screen.getByText('PYTHON')).toBeInTheDocument();
    expect(screen.getByText('Code')).toBeInTheDocument();
    expect(document.querySelector('.vw-numbered-gutter')?.textContent).toBe('1\n2');
  });

  it('a 401 signs out in the main window; a viewer window keeps the session and says it expired', async () => {
    answers['/api/v1/preview/documents/9'] = () => json(401, { detail: 'Not authenticated' });
    const main = renderPanel(<ViewerPanel viewRef={{ source: 'documents', id: '9' }} />);
    await waitFor(() => expect(useSession.getState().token).toBeNull());
    main.unmount();

    vi.mocked(isViewerWindow).mockReturnValue(true);
    useSession.setState({ token: 'tok' });
    renderPanel(<ViewerPanel viewRef={{ source: 'documents', id: '9' }} />);
    expect(await screen.findByText('Your session has expired. Sign in again and reopen the document.')).toBeInTheDocument();
    expect(useSession.getState().token).toBe('tok');
    vi.mocked(isViewerWindow).mockReturnValue(false);
  });

  it.each([
    [403, 'You do not have access to this document.'],
    [404, 'This document no longer exists.'],
    [500, 'disk on fire'],
  ])('tells a %i apart and retries on request, without retrying by itself', async (status, text) => {
    answers['/api/v1/preview/documents/9'] = () => json(status, { detail: 'disk on fire' });
    renderPanel(<ViewerPanel viewRef={{ source: 'documents', id: '9' }} />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText('The document could not be opened')).toBeInTheDocument();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(useSession.getState().token).toBe('tok');

    answers['/api/v1/preview/documents/9'] = () => json(200, preview({ content: 'back again' }));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('back again')).toBeInTheDocument();
  });

  it('asks nothing without a token and says the session has ended', () => {
    useSession.setState({ token: null });
    renderPanel(<ViewerPanel viewRef={{ source: 'files', id: '1' }} />);
    expect(screen.getByText('Your session has ended. Sign in again to open this document.')).toBeInTheDocument();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('opens every item rendered, even when the previous one was left on its source', async () => {
    answers['/api/v1/preview/files/1'] = () => json(200, preview({ kind: 'html', mime: 'text/plain', content: '<p>one</p>' }));
    answers['/api/v1/preview/files/2'] = () => json(200, preview({ kind: 'html', mime: 'text/plain', content: '<p>two</p>' }));
    const view = renderPanel(<ViewerPanel viewRef={{ source: 'files', id: '1' }} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Source' }));
    expect(await screen.findByText('<p>one</p>')).toBeInTheDocument();

    view.rerender(<ViewerPanel viewRef={{ source: 'files', id: '2' }} />);
    await waitFor(() => expect(screen.getByRole('tab', { name: 'Rendered' })).toHaveAttribute('aria-selected', 'true'));
    expect(document.querySelector('iframe')?.getAttribute('srcdoc')).toContain('<p>two</p>');
  });

  it('flags a truncated preview and names the window it owns', async () => {
    answers['/api/v1/preview/files/1'] = () => json(200, preview({ title: '', truncated: true }));
    renderPanel(<ViewerPanel viewRef={{ source: 'files', id: '1' }} ownsWindow />);
    expect(await screen.findByText('Shown in part — the file is larger than the preview limit.')).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe('notes.txt'));
  });
});
