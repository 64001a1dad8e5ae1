import { afterEach, describe, expect, it, vi } from 'vitest';
import { QueryClient } from '@tanstack/react-query';
import { projectKeys, projectsApi } from './api';
import { moveItem } from './moves';
import type { Items, ProjectFile } from './types';

const file = (id: string, folder_id: string | null): ProjectFile => ({
  id, project_id: 'p', folder_id, filename: `${id}.txt`, mime: 'text/plain', size_bytes: 1, status: 'ready',
  error: null, skip_reason: null, created_at: '2026-01-01T00:00:00Z',
});

/** The server's answers in order, and the requests it saw. */
function server(...statuses: number[]) {
  const seen: Array<{ url: string; body: unknown }> = [];
  vi.stubGlobal('fetch', vi.fn(async (url: string, init?: RequestInit) => {
    seen.push({ url: String(url), body: init?.body ? JSON.parse(String(init.body)) : undefined });
    const status = statuses.shift() ?? 200;
    return new Response(status === 200 ? '{"items":[]}' : JSON.stringify({ detail: 'Folder is locked' }), { status });
  }));
  return seen;
}

afterEach(() => vi.unstubAllGlobals());

const names = (client: QueryClient, folderId: string | null) =>
  client.getQueryData<Items<ProjectFile>>(projectKeys.files('p', folderId))!.items.map((f) => `${f.id}@${f.folder_id}`);

describe('project file moves', () => {
  it('send file_ids and roll the lists back when the server refuses', async () => {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
    client.setQueryData(projectKeys.files('p', null), { items: [file('f1', null), file('f2', null)] });
    client.setQueryData(projectKeys.files('p', 'a'), { items: [] });
    const seen = server(409);
    await expect(moveItem(client, 'p', { kind: 'file', id: 'f1', parentId: null }, 'a')).rejects.toThrow();
    expect(seen[0]).toEqual({ url: expect.stringMatching(/\/projects\/p\/move$/), body: { folder_ids: [], file_ids: ['f1'], target_folder_id: 'a' } });
    expect(names(client, null)).toEqual(['f1@null', 'f2@null']);
    expect(names(client, 'a')).toEqual([]);
  });
});

describe('file lists', () => {
  it('ask for the root without any folder_id, and for a folder with its id encoded', async () => {
    const seen = server(200, 200);
    await projectsApi.files('p 1', null);
    await projectsApi.files('p 1', 'f/2');
    expect(seen[0].url).toMatch(/\/projects\/p%201\/files$/);
    expect(seen[1].url).toMatch(/\/projects\/p%201\/files\?folder_id=f%2F2$/);
  });
});
