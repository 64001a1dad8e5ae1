import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { ApiError } from '@/api';
import type { ArtifactRef, ArtifactSharing } from '../types';
import { ArtifactCard } from './ArtifactCard';

const api = vi.hoisted(() => ({
  getArtifact: vi.fn<(id: string) => Promise<ArtifactSharing>>(),
  updateArtifact: vi.fn<(id: string, change: unknown) => Promise<ArtifactSharing>>(),
  rotateArtifactLink: vi.fn<(id: string) => Promise<ArtifactSharing>>(),
  downloadAsset: vi.fn<(path: string) => Promise<Blob>>(),
}));
vi.mock('../api', () => ({ conversationsApi: api }));
const notes = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('@/frame/ui', async (original) => ({
  ...(await original<typeof import('@/frame/ui')>()),
  notify: Object.assign(vi.fn(), notes),
}));
const save = vi.hoisted(() => ({ saveFile: vi.fn(async () => undefined) }));
vi.mock('@/api', async (original) => ({ ...(await original<typeof import('@/api')>()), saveFile: save.saveFile }));

beforeAll(async () => {
  await initI18n();
});

const artifact: ArtifactRef = {
  artifact_id: 'art-1', title: 'Q3: dashboard', kind: 'html', version: 2, view: { source: 'artifacts', id: 'art-1' },
  download_url: '/api/v1/artifacts/art-1/download', share_path: '/s/old', share_url: null, visibility: 'private',
};
const state = (over: Partial<ArtifactSharing>): ArtifactSharing => ({
  visibility: 'internal', expires_at: '2030-01-02T03:04:00.000Z', share_path: '/s/tok', share_url: 'https://vesk.test/s/tok', ...over,
});

function open() {
  render(<QueryClientProvider client={new QueryClient()}><ArtifactCard artifact={artifact} /></QueryClientProvider>);
  fireEvent.click(screen.getByRole('button', { name: 'Share' }));
  return screen.getByRole('dialog', { name: 'Share this artifact' });
}

beforeEach(() => {
  vi.clearAllMocks();
});

describe('artifact card', () => {
  it('names the kind and version and downloads under a safe file name', async () => {
    api.downloadAsset.mockResolvedValue(new Blob(['<html>']));
    render(<QueryClientProvider client={new QueryClient()}><ArtifactCard artifact={artifact} /></QueryClientProvider>);
    expect(screen.getByText('Page · v2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(save.saveFile).toHaveBeenCalledWith(expect.any(Blob), 'Q3- dashboard.html'));
    expect(api.downloadAsset).toHaveBeenCalledWith('/api/v1/artifacts/art-1/download');
  });
});

describe('sharing popover', () => {
  it('takes the server state, saves an expiry only when complete and left, and follows each answer', async () => {
    api.getArtifact.mockResolvedValue(state({}));
    open();
    const link = await screen.findByDisplayValue('https://vesk.test/s/tok');
    expect((screen.getByRole('radio', { name: /Internal/ }) as HTMLInputElement).checked).toBe(true);

    const expiry = screen.getByLabelText('Link expires') as HTMLInputElement;
    const saved = expiry.value;
    expect(saved).not.toBe('');
    // Clearing the field (or a half-typed date, which the field reports as empty) saves nothing.
    fireEvent.change(expiry, { target: { value: '' } });
    fireEvent.blur(expiry);
    expect(expiry.value).toBe(saved);
    fireEvent.change(expiry, { target: { value: '2031-05-06T07:08' } });
    expect(api.updateArtifact).not.toHaveBeenCalled();

    api.updateArtifact.mockResolvedValueOnce(state({ expires_at: new Date('2031-05-06T07:08').toISOString() }));
    fireEvent.keyDown(expiry, { key: 'Enter' });
    await waitFor(() =>
      expect(api.updateArtifact).toHaveBeenCalledWith('art-1', { expires_at: new Date('2031-05-06T07:08').toISOString() }));
    await waitFor(() => expect(expiry.value).toBe('2031-05-06T07:08'));

    api.updateArtifact.mockResolvedValueOnce(state({ expires_at: null }));
    fireEvent.click(screen.getByRole('button', { name: 'No expiry' }));
    await waitFor(() => expect(expiry.value).toBe(''));
    expect(api.updateArtifact).toHaveBeenLastCalledWith('art-1', { expires_at: null });
    expect(screen.queryByRole('button', { name: 'No expiry' })).toBeNull();
    expect(api.updateArtifact).toHaveBeenCalledTimes(2);

    api.rotateArtifactLink.mockResolvedValueOnce(state({ share_url: 'https://vesk.test/s/new' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reset link' }));
    await waitFor(() => expect((link as HTMLInputElement).value).toBe('https://vesk.test/s/new'));
    expect(notes.success).toHaveBeenCalledWith('The previous link stopped working');
  });

  it('keeps the last confirmed choice when a change fails, and says why', async () => {
    api.getArtifact.mockResolvedValue(state({ visibility: 'private' }));
    open();
    await screen.findByDisplayValue('https://vesk.test/s/tok');
    let fail!: (e: unknown) => void;
    api.updateArtifact.mockReturnValueOnce(new Promise((_, reject) => { fail = reject; }));
    fireEvent.click(screen.getByRole('radio', { name: /Anyone with the link/ }));
    await waitFor(() => expect(screen.getByRole('radio', { name: /Internal/ }).matches(':disabled')).toBe(true));
    expect((screen.getByRole('button', { name: 'Reset link' }) as HTMLButtonElement).disabled).toBe(true);
    fail(new ApiError(500, 'storage is read-only'));
    await waitFor(() => expect(notes.error).toHaveBeenCalledWith('Could not save the sharing settings', { description: 'storage is read-only' }));
    expect((screen.getByRole('radio', { name: /Private/ }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('radio', { name: /Anyone with the link/ }) as HTMLInputElement).checked).toBe(false);
  });

  it('closes on Escape and on a press outside', async () => {
    api.getArtifact.mockResolvedValue(state({}));
    open();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
