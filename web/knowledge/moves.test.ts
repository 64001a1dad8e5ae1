import { afterEach, describe, expect, it, vi } from 'vitest';
import { QueryClient } from '@tanstack/react-query';
import { ApiError } from '@/api';
import { kbKeys } from './api';
import { moveItem } from './moves';
import type { Items, KbDocument, KbFolder } from './types';

const doc = (id: string, folder_id: string | null): KbDocument =>
  ({ id, folder_id, filename: `${id}.txt`, size_bytes: 1, status: 'ready', error: null, skip_reason: null });
const folder = (id: string, parent_id: string | null): KbFolder => ({ id, parent_id, name: id, document_count: 0, total_document_count: 0 });

function seeded() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(kbKeys.folders('kb'), { items: [folder('a', null), folder('b', null)] });
  client.setQueryData(kbKeys.documentList('kb', null), { items: [doc('d1', null), doc('d2', null)] });
  client.setQueryData(kbKeys.documentList('kb', 'a'), { items: [] });
  return client;
}

/** The server answers the move after `release()`, with `status` (200: accepted). */
function serverMove(status: number) {
  let release!: () => void;
  const gate = new Promise<void>((r) => { release = r; });
  const bodies: unknown[] = [];
  vi.stubGlobal('fetch', vi.fn(async (url: string, init: RequestInit) => {
    if (!String(url).endsWith('/admin/kb/kb/move')) throw new Error(`unexpected ${url}`);
    bodies.push(JSON.parse(String(init.body)));
    await gate;
    return new Response(status === 200 ? '{}' : JSON.stringify({ detail: 'Folder is locked' }), { status });
  }));
  return { release, bodies };
}

afterEach(() => vi.unstubAllGlobals());

const ids = (client: QueryClient, folderId: string | null) =>
  client.getQueryData<Items<KbDocument>>(kbKeys.documentList('kb', folderId))!.items.map((d) => `${d.id}@${d.folder_id}`);

describe('moveItem', () => {
  it('lands a document in its new folder before the server answers', async () => {
    const client = seeded();
    const server = serverMove(200);
    const done = moveItem(client, 'kb', { kind: 'file', id: 'd1', parentId: null }, 'a');
    await vi.waitFor(() => expect(server.bodies).toHaveLength(1));
    expect(ids(client, null)).toEqual(['d2@null']);
    expect(ids(client, 'a')).toEqual(['d1@a']);
    expect(server.bodies[0]).toEqual({ folder_ids: [], document_ids: ['d1'], target_folder_id: 'a' });
    server.release();
    await done;
  });

  it('puts everything back when the server refuses, and passes the error on', async () => {
    const client = seeded();
    const server = serverMove(409);
    const done = moveItem(client, 'kb', { kind: 'folder', id: 'b', parentId: null }, 'a');
    await vi.waitFor(() => expect(server.bodies).toHaveLength(1));
    expect(client.getQueryData<Items<KbFolder>>(kbKeys.folders('kb'))!.items.find((f) => f.id === 'b')!.parent_id).toBe('a');
    server.release();
    await expect(done).rejects.toBeInstanceOf(ApiError);
    expect(client.getQueryData<Items<KbFolder>>(kbKeys.folders('kb'))!.items.find((f) => f.id === 'b')!.parent_id).toBeNull();
    expect(server.bodies[0]).toEqual({ folder_ids: ['b'], document_ids: [], target_folder_id: 'a' });
  });

  it('restores both lists of a refused document move, including a target that was not cached', async () => {
    const client = seeded();
    const server = serverMove(500);
    const done = moveItem(client, 'kb', { kind: 'file', id: 'd2', parentId: null }, 'b');
    await vi.waitFor(() => expect(server.bodies).toHaveLength(1));
    expect(ids(client, null)).toEqual(['d1@null']);
    expect(client.getQueryData(kbKeys.documentList('kb', 'b'))).toBeUndefined();
    server.release();
    await expect(done).rejects.toThrow();
    expect(ids(client, null)).toEqual(['d1@null', 'd2@null']);
  });
});
