import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const bridge = vi.hoisted(() => ({
  isDesktop: vi.fn(() => true),
  isViewerWindow: vi.fn(() => false),
  getAllWindows: vi.fn(async (): Promise<string[]> => []),
  setFocus: vi.fn(async () => undefined),
  createWebviewWindow: vi.fn(async (_options: Record<string, unknown>) => undefined),
}));
vi.mock('@/bridge', () => bridge);

import { openViewer, WINDOW_WAIT_MS } from './openViewer';
import { useViewerStore } from './store';

describe('openViewer', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    bridge.isDesktop.mockReturnValue(true);
    bridge.getAllWindows.mockResolvedValue([]);
    bridge.createWebviewWindow.mockResolvedValue(undefined);
    useViewerStore.setState({ current: null });
  });
  afterEach(() => vi.useRealTimers());

  it('shows the dialog outside the desktop shell', async () => {
    bridge.isDesktop.mockReturnValue(false);
    await openViewer({ source: 'files', id: '7', title: 'Report' });
    expect(useViewerStore.getState().current).toEqual({ source: 'files', id: '7', title: 'Report' });
    expect(bridge.createWebviewWindow).not.toHaveBeenCalled();
  });

  it('brings an open window forward instead of opening a second one', async () => {
    bridge.getAllWindows.mockResolvedValue(['main', 'viewer-documents-a/b_c']);
    await openViewer({ source: 'documents', id: 'a/b c' });
    expect(bridge.setFocus).toHaveBeenCalledWith('viewer-documents-a/b_c');
    expect(bridge.createWebviewWindow).not.toHaveBeenCalled();
  });

  it('creates a window on the viewer route with the window options', async () => {
    await openViewer({ source: 'documents', id: 'a/b c', title: '  Q3 plan  ' });
    expect(bridge.createWebviewWindow).toHaveBeenCalledWith({
      label: 'viewer-documents-a/b_c',
      url: 'index.html#/viewer/documents/a%2Fb%20c',
      title: 'Q3 plan',
      width: 1100,
      height: 800,
      minWidth: 520,
      minHeight: 400,
      center: true,
      resizable: true,
      theme: 'dark',
      backgroundColor: '#0b0b0c',
      dragDropEnabled: false,
    });
    await openViewer({ source: 'files', id: '1', title: '   ' });
    expect(bridge.createWebviewWindow.mock.calls[1][0].title).toBe('Document');
  });

  it('stops waiting for the shell after the fallback time', async () => {
    vi.useFakeTimers();
    bridge.createWebviewWindow.mockReturnValue(new Promise(() => undefined));
    let done = false;
    const opening = openViewer({ source: 'files', id: '1' }).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(WINDOW_WAIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await opening;
    expect(done).toBe(true);
  });

  it.each([
    [new Error('label already exists'), 'label already exists'],
    [new Error('{"code":5}'), 'Cannot open the window'],
    [new Error(''), 'Cannot open the window'],
  ])('fails with the shell text when it has one (%s)', async (reason, text) => {
    bridge.createWebviewWindow.mockRejectedValue(reason);
    await expect(openViewer({ source: 'files', id: '1' })).rejects.toThrow(text);
  });
});
