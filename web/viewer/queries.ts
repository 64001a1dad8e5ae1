import { queryOptions } from '@tanstack/react-query';
import { api, queryClient, request } from '@/api';
import { isViewerWindow, saveFile } from '@/bridge';
import { previewPath } from './address';
import type { Preview, PreviewTicket, ViewerRef } from './types';

type Item = Pick<ViewerRef, 'source' | 'id'>;

const MINUTE = 60_000;

/**
 * A viewer window tells an expired session in its panel instead of going to the sign-in screen
 * (the main window owns the session); everywhere else a 401 signs out as any other call does.
 */
const session = () => ({ logoutOn401: !isViewerWindow() });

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

export const ticketQuery = (ref: Item) =>
  queryOptions({
    queryKey: viewerKeys.ticket(ref),
    queryFn: ({ signal }) => request<PreviewTicket>(previewPath(ref, '/ticket'), { method: 'POST', signal, ...session() }),
    staleTime: MINUTE,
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
