import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { notify } from '@/frame/ui';
import { i18n } from '@/i18n';
import { collectDroppedFiles } from './collect';
import { parseNativeDrop } from '@/bridge';
import { collectNativeDrop } from './nativeDrop';
import { runUpload } from './runUpload';
import { SkipSummary } from './SkipSummary';
import type { IngestLimits, UploadFn, UploadItem, UploadNotices, UploadRunState, UploadTexts } from './types';

/** A summary that lists skipped files stays this long, so there is time to open "why?". */
export const SUMMARY_WITH_SKIPS_MS = 15_000;

export interface UploadRunnerOptions {
  texts: UploadTexts;
  loadLimits(): Promise<IngestLimits>;
  upload: UploadFn;
  refresh(): Promise<unknown>;
  expand(folderId: string): void;
}

export const toastNotices: UploadNotices = {
  failed: (title, description) => notify.error(title, { description }),
  cancelled: (title) => notify(title),
  summary: (title, skipped) =>
    skipped
      ? notify.success(title, {
        duration: SUMMARY_WITH_SKIPS_MS,
        description: <SkipSummary summary={skipped.summary} entries={skipped.entries} />,
      })
      : notify.success(title),
};

/**
 * One runner per owner (a knowledge base, a project). Every run still going has its own strip, so
 * a second drop never hides the progress and Cancel of the first; a run still going when the owner
 * goes away is cancelled.
 */
export function useUploadRunner(options: UploadRunnerOptions) {
  const [running, setRunning] = useState<ReadonlyMap<number, UploadRunState>>(() => new Map());
  const latest = useRef(options);
  latest.current = options;
  const runs = useRef(new Set<UploadRunState>());
  const lastId = useRef(0);

  useEffect(() => () => {
    for (const run of runs.current) run.cancel();
  }, []);

  const start = useCallback((items: readonly UploadItem[], target: string | null) => {
    const id = ++lastId.current;
    let mine: UploadRunState | null = null;
    return runUpload(items, target, {
      texts: latest.current.texts,
      loadLimits: () => latest.current.loadLimits(),
      upload: (batch, folder, signal) => latest.current.upload(batch, folder, signal),
      refresh: () => latest.current.refresh(),
      expand: (folder) => latest.current.expand(folder),
      notices: toastNotices,
      onState: (next) => {
        if (mine) runs.current.delete(mine);
        mine = next;
        if (next) runs.current.add(next);
        setRunning((shown) => {
          const updated = new Map(shown);
          if (next) updated.set(id, next);
          else updated.delete(id);
          return updated;
        });
      },
    });
  }, []);

  const onFilesDrop = useCallback((target: string | null, event: DragEvent | globalThis.DragEvent) => {
    // Read synchronously inside the drop event: the browser empties the transfer afterwards.
    const collected = collectDroppedFiles(event.dataTransfer);
    void collected.then((items) => start(items, target));
  }, [start]);

  /** A drop from the operating system in the desktop shell (the payload of its drop event). */
  const onNativeDrop = useCallback((target: string | null, payload: unknown) => {
    void collectNativeDrop(parseNativeDrop(payload)).then(({ items, truncated }) => {
      if (truncated) notify.warning(i18n.t('common:drop.truncated', { count: items.length }));
      if (items.length) start(items, target);
    });
  }, [start]);

  const runsShown = useMemo(() => [...running.values()], [running]);
  return { runs: runsShown, start, onFilesDrop, onNativeDrop };
}
