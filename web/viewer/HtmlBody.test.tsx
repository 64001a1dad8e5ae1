import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { HtmlBody } from './HtmlBody';
import { viewerKeys } from './queries';
import type { Preview } from './types';

const SERVER = 'http://vesk.test';
const ref = { source: 'files', id: 'page' };
const preview = { kind: 'html', mime: 'text/html', filename: 'page.html', content: '<p>copy</p>' } as Preview;
const fetchMock = vi.fn<typeof fetch>();

beforeAll(() => initI18n());
beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ hydrated: true, url: SERVER, token: 'tok', user: { username: 'u' } });
});
afterEach(() => vi.unstubAllGlobals());

it('a ticket near the end of its life is not framed: a new one is fetched first', async () => {
  fetchMock.mockImplementation(async (input) => {
    const url = String(input);
    if (url.endsWith('/ticket')) return new Response(JSON.stringify({ raw_url: '/raw?ticket=new', expires_in: 60 }));
    return new Response('<html></html>');
  });
  const client = new QueryClient();
  // Fetched 50 s ago: 10 s of its 60 s are left, less than a frame may need to load it.
  client.setQueryData(viewerKeys.ticket(ref), { raw_url: '/raw?ticket=old', expires_in: 60 }, { updatedAt: Date.now() - 50_000 });
  const view = render(<QueryClientProvider client={client}><HtmlBody viewRef={ref} preview={preview} mode="rendered" /></QueryClientProvider>);
  const frame = () => view.container.querySelector('iframe');
  expect(frame()).toBeNull();
  await waitFor(() => expect(frame()?.getAttribute('src')).toBe(`${SERVER}/raw?ticket=new`));
});

it('a ticket whose address is refused is replaced before the frame loads it', async () => {
  let issued = 0;
  fetchMock.mockImplementation(async (input) => {
    const url = String(input);
    if (url.endsWith('/ticket')) { issued += 1; return new Response(JSON.stringify({ raw_url: `/raw?ticket=t${issued}` })); }
    if (url.endsWith('ticket=t1')) return new Response('{"detail":"The preview ticket has expired"}', { status: 401 });
    return new Response('<html></html>');
  });
  const view = render(<QueryClientProvider client={new QueryClient()}><HtmlBody viewRef={ref} preview={preview} mode="rendered" /></QueryClientProvider>);
  await waitFor(() => expect(view.container.querySelector('iframe')?.getAttribute('src')).toBe(`${SERVER}/raw?ticket=t2`));
  // The refused address carried no token and did not sign the user out.
  expect(useSession.getState().token).toBe('tok');
});
