import { queryOptions } from '@tanstack/react-query';
import { api, queryClient, request } from '@/api';
import { isViewerWindow, saveFile } from '@/bridge';
import { previewPath } from './address';
import { resolveServerUrl } from './serverUrl';
import type { Preview, PreviewTicket, ViewerRef } from './types';

type Item = Pick<ViewerRef, 'source' | 'id'>;

const MINUTE = 60_000;

/**
 * A page that shows one document (a viewer window, or the viewer address in a browser tab) tells
 * an expired session in its panel instead of turning into the sign-in screen: the main window
 * owns the session. Everywhere else a 401 signs out, as any other call does.
 */
const session = () => ({ logoutOn401: !(isViewerWindow() || window.location.hash.startsWith('#/viewer/')) });

export const viewerKeys = {
  all: ['viewer'] as const,
  preview: (ref: Item) => ['viewer', 'preview', ref.source, ref.id] as const,
  raw: (ref: Item) => ['viewer', 'raw', ref.source, ref.id] as const,
  rawText: (ref: Item) => ['viewer', 'raw-text', ref.source, ref.id] as const,
  ticket: (ref: Item) => ['viewer', 'ticket', ref.source, ref.id] as const,
};

// None of the viewer's reads retries by itself: the panel offers Retry instead.
export const previewQuery = (ref: Item) =>
  queryOptions({
    queryKey: viewerKeys.preview(ref),
    queryFn: ({ signal }) => api.get<Preview>(previewPath(ref), { signal, ...session() }),
    staleTime: MINUTE,
    retry: false,
  });

export const rawQuery = (ref: Item) =>
  queryOptions({
    queryKey: viewerKeys.raw(ref),
    queryFn: ({ signal }) => api.download(previewPath(ref, '/raw'), { signal, ...session() }),
    staleTime: Infinity,
    retry: false,
  });

export const rawTextQuery = (ref: Item) =>
  queryOptions({
    queryKey: viewerKeys.rawText(ref),
    queryFn: async ({ signal }) => (await api.download(previewPath(ref, '/raw'), { signal, ...session() })).text(),
    staleTime: Infinity,
    retry: false,
  });

/** A ticket address is reused only while this much of its life is left, so a frame never loads it as it ends. */
const TICKET_MARGIN_MS = 20_000;

/** How long a ticket may be reused: its life, less the margin (or a quarter of a short life). */
export function ticketFreshMs(ticket: PreviewTicket | undefined): number {
  const life = typeof ticket?.expires_in === 'number' && ticket.expires_in > 0 ? ticket.expires_in * 1000 : MINUTE;
  return Math.max(0, life - Math.min(TICKET_MARGIN_MS, life / 4));
}

/**
 * Whether the frame will get the page from this address. A browser reports no error for an HTTP
 * error answer in a frame (it would just show the server's JSON), so the address is asked first.
 */
async function addressWorks(url: string, signal: AbortSignal): Promise<boolean> {
  const answer = await fetch(url, { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer', signal });
  void answer.body?.cancel().catch(() => undefined);
  return answer.ok;
}

/** A ticket whose address answers; a refused one (expired on the way, say) is asked for once more. */
async function workingTicket(ref: Item, signal: AbortSignal): Promise<PreviewTicket> {
  for (let attempt = 1; ; attempt += 1) {
    const ticket = await request<PreviewTicket>(previewPath(ref, '/ticket'), { method: 'POST', signal, ...session() });
    if (await addressWorks(resolveServerUrl(ticket.raw_url), signal)) return ticket;
    if (attempt === 2) throw new Error('The preview address was refused');
  }
}

export const ticketQuery = (ref: Item) =>
  queryOptions({
    queryKey: viewerKeys.ticket(ref),
    queryFn: ({ signal }) => workingTicket(ref, signal),
    staleTime: (query) => ticketFreshMs(query.state.data),
    retry: false,
  });

/** Fetches the stored file and saves it under the preview's file name. */
export async function downloadPreview(preview: Pick<Preview, 'download_url' | 'filename'>): Promise<void> {
  const blob = await api.download(preview.download_url, session());
  await saveFile(blob, preview.filename);
}

/** Download of an item known only by its ref: its preview first (cached), then the stored file. */
export async function downloadViewerItem(ref: Item): Promise<void> {
  const preview = await queryClient.fetchQuery(previewQuery(ref));
  await downloadPreview(preview);
}
