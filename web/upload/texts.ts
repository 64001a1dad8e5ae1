import type { UploadTexts } from './types';

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** The runner's texts from an owner's namespace, which holds the `upload.*` keys (knowledge, projects). */
export function uploadTextsFrom(t: Translate): UploadTexts {
  return {
    progress: (p) => t('upload.progress', p),
    cancel: t('upload.cancel'),
    cancelled: t('upload.cancelled'),
    done: (count) => t('upload.done', { count }),
    skippedSummary: (count) => t('upload.skippedSummary', { count }),
    failed: t('upload.failed'),
    reason: (code, params) => t(`upload.reason.${code}`, params),
  };
}
