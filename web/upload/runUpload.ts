import { errorText, isAbort } from '@/api';
import { formatBytes } from '@/viewer/formatBytes';
import { applyIngestLimits, makeUploadBatches } from './limits';
import type {
  IngestLimits, SkipEntry, SkippedFile, UploadFn, UploadItem, UploadNotices, UploadRunState, UploadTexts,
} from './types';

export interface RunDeps {
  texts: UploadTexts;
  loadLimits(): Promise<IngestLimits>;
  upload: UploadFn;
  refresh(): Promise<unknown>;
  expand(folderId: string): void;
  notices: UploadNotices;
  /** The run state as it changes; null once the run is over. */
  onState(state: UploadRunState | null): void;
}

/** At most this many skip-list lines are shown; the summary still counts them all. */
export const SKIP_LIST_SHOWN = 200;

/** The reason text of a client-side skip, with the parameter its code takes. */
export function clientSkipReason(skip: SkippedFile, texts: UploadTexts): string {
  switch (skip.code) {
    case 'tooDeep': return texts.reason('tooDeep', { depth: skip.detail });
    case 'skipDir': return texts.reason('skipDir', { name: skip.detail });
    case 'skipGlob': return texts.reason('skipGlob', { glob: skip.detail });
    case 'binary': return texts.reason('binary', { extension: skip.detail });
    case 'tooLarge': return texts.reason('tooLarge', { size: formatBytes(Number(skip.detail)) });
    case 'empty': return texts.reason('empty', {});
  }
}

/**
 * One upload run: filter against the limits, send the batches strictly one after another with a
 * refresh after each, and end with the notices (a failure is followed by the summary of what landed).
 */
export async function runUpload(items: readonly UploadItem[], target: string | null, deps: RunDeps): Promise<void> {
  const { texts, notices } = deps;
  if (items.length === 0) return;
  if (target !== null) deps.expand(target);

  let limits: IngestLimits | null = null;
  try {
    limits = await deps.loadLimits();
  } catch {
    limits = null; // The server's own skips still show in the summary.
  }
  const { kept, skipped } = applyIngestLimits(items, limits);
  const skipList: SkipEntry[] = skipped.map((s) => ({ path: s.relPath, reason: clientSkipReason(s, texts) }));

  const summarize = (created: number) =>
    notices.summary(
      texts.done(created),
      skipList.length === 0
        ? null
        : { summary: texts.skippedSummary(skipList.length), entries: skipList.slice(0, SKIP_LIST_SHOWN), total: skipList.length },
    );

  if (kept.length === 0) {
    summarize(0);
    return;
  }

  const controller = new AbortController();
  let cancelled = false;
  const state: UploadRunState = {
    total: kept.length,
    done: 0,
    skipped: skipList.length,
    cancel: () => {
      cancelled = true;
      controller.abort();
    },
  };
  deps.onState({ ...state });

  let created = 0;
  try {
    for (const batch of makeUploadBatches(kept)) {
      if (cancelled) break;
      const answer = await deps.upload(batch, target, controller.signal);
      for (const item of answer.items ?? []) {
        if (item.status === 'skipped') skipList.push({ path: item.filename, reason: item.skip_reason ?? texts.reason('server', {}) });
      }
      created += Number(answer.created) || 0;
      state.done += batch.length;
      state.skipped = skipList.length;
      deps.onState({ ...state });
      await deps.refresh();
    }
  } catch (error) {
    if (!cancelled && !isAbort(error)) notices.failed(texts.failed, errorText(error));
  } finally {
    deps.onState(null);
  }

  if (cancelled) {
    notices.cancelled(texts.cancelled);
    await deps.refresh().catch(() => {});
    return;
  }
  summarize(created);
}
