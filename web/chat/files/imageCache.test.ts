import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ previewRaw: vi.fn<(source: string, id: string) => Promise<Blob>>() }));
vi.mock('../api', () => ({ conversationsApi: api }));
vi.mock('./thumbnail', () => ({ makeThumbnail: async (raw: string) => `${raw}#thumb` }));

import { cachedImage, cachedImageBytes, clearImageCache, loadRawImage, loadThumbnail, RELEASE_AFTER_MS, retainImage } from './imageCache';

let made = 0;
const revoked: string[] = [];

beforeEach(() => {
  made = 0;
  revoked.length = 0;
  URL.createObjectURL = vi.fn(() => `blob:img-${++made}`);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  api.previewRaw.mockReset();
});
afterEach(() => {
  clearImageCache();
  vi.useRealTimers();
});

describe('image cache', () => {
  it('fetches an image once however many places ask for it at once', async () => {
    api.previewRaw.mockResolvedValue(new Blob(['png']));
    const release = [retainImage('attachments', 'a1'), retainImage('attachments', 'a1')];
    const urls = await Promise.all([loadRawImage('attachments', 'a1'), loadRawImage('attachments', 'a1'), loadThumbnail('attachments', 'a1')]);
    expect(urls).toEqual(['blob:img-1', 'blob:img-1', 'blob:img-1#thumb']);
    expect(await loadRawImage('attachments', 'a1')).toBe('blob:img-1');
    expect(api.previewRaw).toHaveBeenCalledTimes(1);
    expect(api.previewRaw).toHaveBeenCalledWith('attachments', 'a1');
    release.forEach((r) => r());
  });

  it('caches nothing when the bytes cannot be fetched, so the next display tries again', async () => {
    api.previewRaw.mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(new Blob(['png']));
    await expect(loadRawImage('files', 'f1')).rejects.toThrow('offline');
    expect(cachedImage('files', 'f1', false)).toBeUndefined();
    await expect(loadRawImage('files', 'f1')).resolves.toBe('blob:img-1');
    expect(api.previewRaw).toHaveBeenCalledTimes(2);
  });

  it('revokes an image a while after the last place showing it is gone, not before', async () => {
    vi.useFakeTimers();
    api.previewRaw.mockResolvedValue(new Blob(['png']));
    const first = retainImage('attachments', 'a2');
    await loadThumbnail('attachments', 'a2');
    const second = retainImage('attachments', 'a2');
    first();
    vi.advanceTimersByTime(RELEASE_AFTER_MS * 2);
    expect(revoked).toEqual([]);
    second();
    vi.advanceTimersByTime(RELEASE_AFTER_MS - 1);
    expect(cachedImage('attachments', 'a2', false)).toBe('blob:img-1');
    expect(await cachedImageBytes('attachments', 'a2')?.text()).toBe('png');
    vi.advanceTimersByTime(1);
    expect(revoked.sort()).toEqual(['blob:img-1', 'blob:img-1#thumb']);
    expect(cachedImage('attachments', 'a2', false)).toBeUndefined();
    expect(cachedImageBytes('attachments', 'a2')).toBeUndefined();
  });

  it('forgets every image on sign-in and sign-out', async () => {
    api.previewRaw.mockResolvedValue(new Blob(['png']));
    const release = retainImage('attachments', 'a3');
    await loadRawImage('attachments', 'a3');
    clearImageCache();
    expect(revoked).toEqual(['blob:img-1']);
    expect(cachedImage('attachments', 'a3', false)).toBeUndefined();
    release();
  });
});
