import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSession } from '@/session/store';
import { downloadExport, exportDate } from './downloadExport';

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.corp//', token: 'tok-1', user: { username: 'admin' } });
});
afterEach(() => {
  fetchMock.mockReset();
  vi.unstubAllGlobals();
  useSession.setState({ token: null, user: null });
});

describe('downloadExport', () => {
  it('builds the address from the server URL and leaves out empty parameters', async () => {
    fetchMock.mockResolvedValue(new Response('a,b\n', { status: 200 }));
    const blob = await downloadExport('/admin/usage', { from: '2026-01-01', to: '', group_by: 'day', format: 'csv', q: null, x: undefined });
    expect(await blob.text()).toBe('a,b\n');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('https://vesk.corp/api/v1/admin/usage?from=2026-01-01&group_by=day&format=csv');
    expect(init).toEqual({ method: 'GET', headers: { Authorization: 'Bearer tok-1' } });
  });

  it('sends no header at all without a token', async () => {
    useSession.setState({ token: null });
    fetchMock.mockResolvedValue(new Response('x'));
    await downloadExport('/admin/audit/export');
    expect(fetchMock.mock.calls[0][1]).toEqual({ method: 'GET', headers: {} });
  });

  it('a refused export fails with its status and keeps the session signed in', async () => {
    fetchMock.mockResolvedValue(new Response('{"detail":"nope"}', { status: 401, statusText: 'Unauthorized' }));
    await expect(downloadExport('/admin/audit/export')).rejects.toThrow(new Error('Export failed: 401 Unauthorized'));
    expect(useSession.getState().token).toBe('tok-1');
  });

  it('a transport failure propagates unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    fetchMock.mockRejectedValue(failure);
    await expect(downloadExport('/admin/audit/export')).rejects.toBe(failure);
  });
});

describe('exportDate', () => {
  it('is the UTC calendar date', () => {
    expect(exportDate(new Date('2026-03-01T23:30:00-05:00'))).toBe('2026-03-02');
  });
});
