import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/api';
import { runUpload, type RunDeps } from './runUpload';
import type { IngestLimits, UploadAnswer, UploadItem, UploadRunState, UploadTexts } from './types';

function item(relPath: string, size = 10): UploadItem {
  const file = new File(['x'.repeat(size)], relPath.split('/').at(-1)!);
  return { file, relPath };
}

const texts: UploadTexts = {
  progress: (p) => `${p.done}/${p.total}/${p.skipped}`,
  cancel: 'Cancel',
  cancelled: 'Upload cancelled',
  done: (n) => `Uploaded ${n}`,
  skippedSummary: (n) => `Skipped ${n}`,
  failed: 'Upload failed',
  reason: (code, params) => `${code}(${Object.values(params).join(',')})`,
};

const limits: IngestLimits = { skip_dirs: ['node_modules'], skip_globs: ['*.lock'], binary_extensions: ['.exe'], max_file_bytes: 1000, max_depth: 5 };

function harness(overrides: Partial<RunDeps> = {}) {
  const events: string[] = [];
  const states: Array<Omit<UploadRunState, 'cancel'> | null> = [];
  const deps: RunDeps = {
    texts,
    loadLimits: async () => limits,
    upload: vi.fn(async (batch: UploadItem[]): Promise<UploadAnswer> => {
      events.push(`upload ${batch.length}`);
      return { created: batch.length, items: batch.map((b) => ({ filename: b.relPath, status: 'queued', skip_reason: null })) };
    }),
    refresh: vi.fn(async () => { events.push('refresh'); }),
    expand: vi.fn((id: string) => { events.push(`expand ${id}`); }),
    notices: {
      failed: (title, text) => events.push(`failed ${title}: ${text}`),
      cancelled: (title) => events.push(title),
      summary: (title, skipped) =>
        events.push(`summary ${title}${skipped ? ` | ${skipped.summary} | ${skipped.entries.map((e) => `${e.path}=${e.reason}`).join('; ')}` : ''}`),
    },
    onState: (s) => states.push(s && { total: s.total, done: s.done, skipped: s.skipped }),
    ...overrides,
  };
  return { deps, events, states };
}

describe('runUpload', () => {
  it('sends batches in order with a refresh after each, client skips first, then server skips', async () => {
    const items = [item('a/node_modules/x.js'), ...Array.from({ length: 60 }, (_, i) => item(`d/f${i}.txt`))];
    const { deps, events, states } = harness({
      upload: async (batch) => {
        events.push(`upload ${batch.length}`);
        // The server refuses two files without saying why.
        const refused = batch.length === 10 ? 2 : 0;
        return {
          created: batch.length - refused,
          items: batch.map((b, i) => ({ filename: b.relPath, status: i < refused ? 'skipped' : 'queued', skip_reason: null })),
        };
      },
    });
    await runUpload(items, 'f-7', deps);
    expect(events).toEqual([
      'expand f-7', 'upload 50', 'refresh', 'upload 10', 'refresh',
      'summary Uploaded 58 | Skipped 3 | a/node_modules/x.js=skipDir(node_modules/); d/f50.txt=server(); d/f51.txt=server()',
    ]);
    expect(states).toEqual([
      { total: 60, done: 0, skipped: 1 }, { total: 60, done: 50, skipped: 1 }, { total: 60, done: 60, skipped: 3 }, null,
    ]);
  });

  it('a failing batch stops the run and is followed by the summary of what landed', async () => {
    let n = 0;
    const { deps, events } = harness({
      upload: async (batch) => {
        if (++n === 3) throw new ApiError(413, 'Upload too large');
        events.push(`upload ${batch.length}`);
        return { created: batch.length, items: [] };
      },
    });
    await runUpload(Array.from({ length: 130 }, (_, i) => item(`f${i}.txt`)), null, deps);
    expect(events).toEqual([
      'upload 50', 'refresh', 'upload 50', 'refresh', 'failed Upload failed: Upload too large', 'summary Uploaded 100',
    ]);
  });

  it('sends nothing when every file is skipped on the client, and reports 0 with the list', async () => {
    const { deps, events, states } = harness();
    await runUpload([item('yarn.lock'), item('empty.txt', 0)], null, deps);
    expect(deps.upload).not.toHaveBeenCalled();
    expect(deps.refresh).not.toHaveBeenCalled();
    expect(states).toEqual([]);
    expect(events).toEqual(['summary Uploaded 0 | Skipped 2 | yarn.lock=skipGlob(*.lock); empty.txt=empty()']);
  });

  it('uploads everything unfiltered when the limits cannot be loaded', async () => {
    const { deps, events } = harness({ loadLimits: () => Promise.reject(new Error('down')) });
    await runUpload([item('yarn.lock'), item('node_modules/a.js')], null, deps);
    expect(events).toEqual(['upload 2', 'refresh', 'summary Uploaded 2']);
  });

  it('counts every skip but lists the first 200', async () => {
    let summary: { total: number; entries: unknown[]; summary: string } | null = null;
    const { deps } = harness({
      notices: { failed: () => {}, cancelled: () => {}, summary: (_t, s) => { summary = s; } },
    });
    await runUpload(Array.from({ length: 250 }, (_, i) => item(`x${i}.lock`)), null, deps);
    expect(summary).toMatchObject({ total: 250, summary: 'Skipped 250' });
    expect(summary!.entries).toHaveLength(200);
  });

  it('cancel aborts the batch in flight, sends no more, says so without an error and refreshes', async () => {
    let state: UploadRunState | null = null;
    const { deps, events } = harness({
      onState: (s) => { if (s) state = s; },
      upload: (batch, _t, signal) => {
        events.push(`upload ${batch.length}`);
        return new Promise((_resolve, reject) => {
          signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        });
      },
    });
    const run = runUpload(Array.from({ length: 120 }, (_, i) => item(`f${i}.txt`)), null, deps);
    await vi.waitFor(() => expect(events).toContain('upload 50'));
    state!.cancel();
    await run;
    expect(events).toEqual(['upload 50', 'Upload cancelled', 'refresh']);
  });

  it('does nothing for an empty list', async () => {
    const { deps, events } = harness();
    await runUpload([], 'f-1', deps);
    expect(events).toEqual([]);
  });
});
