import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { UploadProgress } from './UploadProgress';
import { useUploadRunner } from './useUploadRunner';
import type { IngestLimits, UploadAnswer, UploadItem, UploadTexts } from './types';

const texts: UploadTexts = {
  progress: (p) => `${p.done} of ${p.total}`,
  cancel: 'Cancel',
  cancelled: 'Upload cancelled',
  done: (n) => `Uploaded ${n}`,
  skippedSummary: (n) => `Skipped ${n}`,
  failed: 'Upload failed',
  reason: (code) => code,
};
const limits: IngestLimits = { skip_dirs: [], skip_globs: [], binary_extensions: [], max_file_bytes: 1000, max_depth: 5 };
const item = (relPath: string): UploadItem => ({ file: new File(['x'], relPath), relPath });

/** Each batch waits until the test answers it, by the name of its first file. */
function heldUploads() {
  const waiting = new Map<string, { batch: UploadItem[]; signal: AbortSignal; answer: () => void }>();
  const upload = vi.fn((batch: UploadItem[], _target: string | null, signal: AbortSignal) => new Promise<UploadAnswer>((resolve, reject) => {
    signal.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
    waiting.set(batch[0].relPath, {
      batch, signal,
      answer: () => resolve({ created: batch.length, items: batch.map((b) => ({ filename: b.relPath, status: 'queued', skip_reason: null })) }),
    });
  }));
  return { upload, waiting };
}

function Owner({ upload }: { upload: ReturnType<typeof heldUploads>['upload'] }) {
  const runner = useUploadRunner({ texts, loadLimits: async () => limits, upload, refresh: async () => undefined, expand: () => undefined });
  return (
    <>
      <button type="button" onClick={() => void runner.start([item('first.txt'), item('first-2.txt')], null)}>first</button>
      <button type="button" onClick={() => void runner.start([item('second.txt')], null)}>second</button>
      <UploadProgress runs={runner.runs} texts={texts} />
    </>
  );
}

describe('two uploads in one view', () => {
  it('each running upload keeps its own strip and Cancel until it ends', async () => {
    const { upload, waiting } = heldUploads();
    render(<Owner upload={upload} />);
    fireEvent.click(screen.getByRole('button', { name: 'first' }));
    await waitFor(() => expect(waiting.has('first.txt')).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'second' }));
    await waitFor(() => expect(waiting.has('second.txt')).toBe(true));
    expect(screen.getAllByRole('status')).toHaveLength(2);

    // The newer run ends first: the older one still shows, and its Cancel stops it.
    await act(async () => waiting.get('second.txt')!.answer());
    await waitFor(() => expect(screen.getAllByRole('status')).toHaveLength(1));
    const left = screen.getByRole('status');
    expect(within(left).getByText('0 of 2')).toBeInTheDocument();
    fireEvent.click(within(left).getByRole('button', { name: 'Cancel' }));
    expect(waiting.get('first.txt')!.signal.aborted).toBe(true);
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
  });
});
