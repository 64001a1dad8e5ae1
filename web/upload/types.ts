import type { ReactNode } from 'react';

/** One file to send and where it goes below the target folder ("Docs/sub/b.txt"). */
export interface UploadItem {
  file: File;
  relPath: string;
}

/** What the server refuses to ingest; loaded from GET /ingest/limits. */
export interface IngestLimits {
  skip_dirs: string[];
  skip_globs: string[];
  binary_extensions: string[];
  max_file_bytes: number;
  max_depth: number;
}

export type SkipCode = 'tooDeep' | 'skipDir' | 'skipGlob' | 'binary' | 'tooLarge' | 'empty';

/** A file the client decided not to send. */
export interface SkippedFile {
  relPath: string;
  code: SkipCode;
  detail: string;
}

/** Document statuses shared by knowledge bases and project files. */
export type DocumentStatus = 'queued' | 'parsing' | 'embedding' | 'ready' | 'error' | 'skipped';

export interface UploadAnswerItem {
  filename: string;
  status: DocumentStatus | (string & {});
  skip_reason: string | null;
  [field: string]: unknown;
}

/** The server's answer to one batch. */
export interface UploadAnswer {
  created: number;
  items: UploadAnswerItem[];
}

/** One line of the skip list: a path and why it was not added. */
export interface SkipEntry {
  path: string;
  reason: string;
}

/** Texts each owner supplies (already translated; the functions take their parameters). */
export interface UploadTexts {
  progress(p: { done: number; total: number; skipped: number }): string;
  cancel: string;
  cancelled: string;
  done(count: number): string;
  skippedSummary(count: number): string;
  failed: string;
  reason(code: SkipCode | 'server', params: Record<string, string>): string;
}

/** While a run lasts: files to send, sent so far, skipped so far, and how to stop it. */
export interface UploadRunState {
  total: number;
  done: number;
  skipped: number;
  cancel(): void;
}

export type UploadFn = (batch: UploadItem[], targetFolderId: string | null, signal: AbortSignal) => Promise<UploadAnswer>;

/** The notices a run ends with; the runner's host shows them. */
export interface UploadNotices {
  failed(text: string, errorText: string): void;
  cancelled(text: string): void;
  summary(title: string, skipped: { summary: string; entries: SkipEntry[]; total: number } | null): void;
}

export type { ReactNode };
