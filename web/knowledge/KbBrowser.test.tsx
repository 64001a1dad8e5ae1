import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { changeLanguage, i18n, initI18n } from '@/i18n';
import { useSession } from '@/session';
import { KbBrowser } from './KbBrowser';

vi.setConfig({ testTimeout: 30_000 });
const slow = { timeout: 10_000 };

const answers: Record<string, unknown> = {
  '/api/v1/kb/kb-1/folders': { items: [{ id: 'f1', parent_id: null, name: 'Policies', document_count: 1, total_document_count: 3 }] },
  '/api/v1/kb/kb-1/documents?folder_id=f1': {
    items: [{ id: 'd-in', folder_id: 'f1', filename: 'inside.pdf', size_bytes: 10, status: 'ready', error: null, skip_reason: null }],
  },
  '/api/v1/kb/kb-1/documents?folder_id=': {
    items: [
      { id: 'd-ready', folder_id: null, filename: 'ready.pdf', size_bytes: 1536, status: 'ready', error: null, skip_reason: null },
      { id: 'd-parsing', folder_id: null, filename: 'parsing.docx', size_bytes: 10, status: 'parsing', error: null, skip_reason: null },
      { id: 'd-error', folder_id: null, filename: 'broken.pdf', size_bytes: 10, status: 'error', error: '', skip_reason: null },
    ],
  },
};
let requested: string[] = [];
let liveStatus = 'queued';

beforeAll(() => initI18n());
beforeEach(() => {
  requested = [];
  useSession.setState({ hydrated: true, url: 'http://vesk.test', token: 'tok' });
  vi.stubGlobal('fetch', vi.fn(async (url: string) => {
    const path = String(url).replace('http://vesk.test', '');
    requested.push(path);
    if (path === '/api/v1/kb/kb-2/folders') return new Response('{"items":[]}', { status: 200 });
    if (path === '/api/v1/kb/kb-2/documents?folder_id=') {
      return new Response(JSON.stringify({ items: [{ id: 'n', filename: 'new.txt', size_bytes: 3, status: liveStatus, error: null, skip_reason: null }] }));
    }
    if (!(path in answers)) return new Response('{"detail":"Not found"}', { status: 404 });
    return new Response(JSON.stringify(answers[path]), { status: 200 });
  }));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const renderBrowser = (editable: boolean) =>
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <KbBrowser kbId="kb-1" editable={editable} />
    </QueryClientProvider>,
  );
const row = (name: string) => screen.getByText(name).closest('[role="treeitem"]') as HTMLElement;
/** A row's actions are built once the pointer reaches it. */
const pointAt = (name: string) => {
  fireEvent.pointerEnter(row(name));
  return row(name);
};

describe('KbBrowser', () => {
  it('asks for the root with an empty folder_id and shows documents by status', async () => {
    renderBrowser(false);
    await screen.findByText('ready.pdf', undefined, slow);
    expect(requested).toContain('/api/v1/kb/kb-1/documents?folder_id=');
    // The folder's count is the documents in it and below it.
    expect(within(row('Policies')).getByText('3')).toBeInTheDocument();

    const ready = pointAt('ready.pdf');
    expect(ready).toHaveAttribute('tabindex', '0');
    expect(within(ready).getByText('1.5 KB')).toBeInTheDocument();
    expect(within(ready).getByRole('button', { name: 'Open ready.pdf' })).toBeInTheDocument();

    // Still parsing: not openable, but it can be downloaded, by keyboard too.
    const parsing = pointAt('parsing.docx');
    expect(parsing).toHaveAttribute('tabindex', '0');
    expect(within(parsing).queryByRole('button', { name: /^Open/ })).toBeNull();
    expect(within(parsing).getByRole('button', { name: 'Download parsing.docx' })).toBeEnabled();
    expect(within(parsing).getByText('parsing.docx')).toHaveAttribute('title', 'parsing.docx — a preview opens once processing has finished');
    expect(within(parsing).getByText('Parsing')).toBeInTheDocument();

    // An error without a reason carries no tooltip anchor.
    expect(within(row('broken.pdf')).getByText('Error').closest('.kb-status__anchor')).toBeNull();

    // Read-only: no toolbar, no folder or document edits.
    expect(screen.queryByRole('button', { name: 'Upload folder' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^Delete/ })).toBeNull();
  });

  it('the editable form adds the toolbar and the folder and document actions', async () => {
    renderBrowser(true);
    await screen.findByText('ready.pdf', undefined, slow);
    for (const name of ['Upload', 'Upload folder', 'New folder']) expect(screen.getByRole('button', { name })).toBeInTheDocument();
    expect(screen.getByText('Drop files or folders straight onto a row.')).toBeInTheDocument();
    const folder = within(pointAt('Policies'));
    for (const name of ['New folder in Policies', 'Rename Policies', 'Move Policies…', 'Delete folder Policies']) {
      expect(folder.getByRole('button', { name })).toBeInTheDocument();
    }
    expect(within(pointAt('ready.pdf')).getByRole('button', { name: 'Delete ready.pdf' })).toBeInTheDocument();
  });

  it('a document that cannot be opened yet is reached by arrow keys, with its download, move and delete', async () => {
    renderBrowser(true);
    await screen.findByText('ready.pdf', undefined, slow);
    row('ready.pdf').focus();
    // Listed by name: broken.pdf, parsing.docx, ready.pdf.
    fireEvent.keyDown(row('ready.pdf'), { key: 'ArrowUp' });
    const parsing = row('parsing.docx');
    expect(document.activeElement).toBe(parsing);
    for (const name of ['Download parsing.docx', 'Move parsing.docx…', 'Delete parsing.docx']) {
      expect(within(parsing).getByRole('button', { name })).toBeInTheDocument();
    }
  });

  it('a download keeps its button busy while another document finishes first', async () => {
    let releaseSlow: (r: Response) => void = () => undefined;
    const base = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation(async (url, init) => {
      const path = String(url).replace('http://vesk.test', '');
      requested.push(path);
      const preview = (id: string) => new Response(JSON.stringify({ kind: 'text', filename: `${id}.txt`, download_url: `/api/v1/dl/${id}` }));
      if (path === '/api/v1/preview/documents/d-ready') return new Promise<Response>((resolve) => { releaseSlow = () => resolve(preview('d-ready')); });
      if (path === '/api/v1/preview/documents/d-error') return preview('d-error');
      if (path.startsWith('/api/v1/dl/')) return new Response('bytes');
      return base(url as string, init);
    });
    URL.createObjectURL ??= () => 'blob:x';
    URL.revokeObjectURL ??= () => undefined;
    renderBrowser(false);
    await screen.findByText('ready.pdf', undefined, slow);
    const slowButton = () => within(pointAt('ready.pdf')).getByRole('button', { name: 'Download ready.pdf' });
    fireEvent.click(slowButton());
    const quick = within(pointAt('broken.pdf')).getByRole('button', { name: 'Download broken.pdf' });
    fireEvent.click(quick);
    await vi.waitFor(() => expect(requested).toContain('/api/v1/dl/d-error'));
    await vi.waitFor(() => expect(within(pointAt('broken.pdf')).getByRole('button', { name: 'Download broken.pdf' })).toBeEnabled());
    expect(slowButton()).toBeDisabled();
    await act(async () => releaseSlow(new Response()));
    await vi.waitFor(() => expect(slowButton()).toBeEnabled());
  });

  it('closing and reopening a folder looks up no document row text again', async () => {
    renderBrowser(false);
    await screen.findByText('ready.pdf', undefined, slow);
    fireEvent.click(row('Policies'));
    await screen.findByText('inside.pdf', undefined, slow);

    const lookups = vi.spyOn(i18n, 't');
    try {
      fireEvent.click(row('Policies'));
      await vi.waitFor(() => expect(screen.queryByText('inside.pdf')).toBeNull());
      fireEvent.click(row('Policies'));
      await screen.findByText('inside.pdf');
      const rowTexts = lookups.mock.calls.map(([key]) => String(key)).filter((key) => /^(tree\.(openDocument|notReady)|status\.)/.test(key));
      expect(rowTexts).toEqual([]);
      expect(within(row('inside.pdf')).getByText('inside.pdf')).toHaveAttribute('title', 'Open inside.pdf');
    } finally {
      lookups.mockRestore();
    }
  });

  it('document rows follow a change of language', async () => {
    renderBrowser(false);
    await screen.findByText('ready.pdf', undefined, slow);
    try {
      await act(() => changeLanguage('ru'));
      await vi.waitFor(() => expect(within(row('ready.pdf')).getByText('ready.pdf')).toHaveAttribute('title', 'Открыть ready.pdf'));
      expect(within(row('ready.pdf')).getByText('Готов')).toBeInTheDocument();
    } finally {
      await act(() => changeLanguage('en'));
    }
  });

  it('polls a list every 3 s while a document is unfinished, and stops once all are final', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const polls = () => requested.filter((p) => p === '/api/v1/kb/kb-2/documents?folder_id=').length;
    liveStatus = 'queued';
    render(
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <KbBrowser kbId="kb-2" />
      </QueryClientProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(polls()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(polls()).toBe(2);
    liveStatus = 'ready';
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(polls()).toBe(3);
    expect(screen.getByText('Ready')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(polls()).toBe(3);
  });
});
