import { beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import { initI18n } from '@/i18n';
import type { ChatAsset } from '../types';
import { ChatDataPanel } from './ChatDataPanel';

const api = vi.hoisted(() => ({ listAssets: vi.fn<(id: string) => Promise<{ items: ChatAsset[] }>>() }));
vi.mock('../api', () => ({ conversationsApi: api }));

beforeAll(async () => {
  await initI18n();
});

const asset = (over: Partial<ChatAsset>): ChatAsset => ({
  kind: 'file', id: 'x', title: '', filename: 'x.bin', mime: 'application/octet-stream', size_bytes: 1536,
  created_at: '2026-03-09T10:00:00Z', message_id: null, view: { source: 'files', id: 'x' }, download_url: '/d/x', ...over,
});

const show = () =>
  render(<QueryClientProvider client={new QueryClient()}><ChatDataPanel conversationId="c1" open onClose={() => undefined} /></QueryClientProvider>);

describe('Chat data panel', () => {
  it('says there is nothing yet and cannot download an archive of nothing', async () => {
    api.listAssets.mockResolvedValue({ items: [] });
    show();
    await screen.findByText('Nothing here yet');
    expect((screen.getByRole('button', { name: 'Download all (.zip)' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('groups uploads, generated files and artifacts in that order, rows in server order', async () => {
    api.listAssets.mockResolvedValue({
      items: [
        asset({ kind: 'artifact', id: 'a1', title: 'Dashboard', mime: 'text/html', message_id: 'm2' }),
        asset({ kind: 'file', id: 'f2', filename: 'b.csv', title: 'b.csv', mime: 'text/csv' }),
        asset({ kind: 'attachment', id: 'u1', filename: 'notes.pdf', title: 'notes.pdf', mime: 'application/pdf' }),
        asset({ kind: 'file', id: 'f1', filename: 'a.csv', title: 'a.csv', mime: 'text/csv', created_at: 'bad' }),
      ],
    });
    const { container } = show();
    await screen.findByText('Dashboard');
    const headings = [...container.ownerDocument.querySelectorAll('.cf-panel__heading')].map((h) => h.textContent);
    expect(headings).toEqual(['Uploaded 1', 'Generated 2', 'Artifacts 1']);
    const titles = [...container.ownerDocument.querySelectorAll('.cf-asset__title')].map((t) => t.textContent);
    expect(titles).toEqual(['notes.pdf', 'b.csv', 'a.csv', 'Dashboard']);
    expect(screen.getByRole('button', { name: 'Dashboard' }).title).toBe('Show in the conversation');
    expect(screen.getByText('a.csv').nextSibling?.textContent).toBe('1.5 KB');
    expect((screen.getByRole('button', { name: 'Download all (.zip)' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
