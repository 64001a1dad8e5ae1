// Files and whole folder trees into a knowledge base or a project: choose, filter, batch, send, report.
import './upload.css';

export { collectDroppedFiles, pickFiles, pickFolder, type DroppedData } from './collect';
export { collectNativeDrop, type NativeDropFiles } from './nativeDrop';
export { applyIngestLimits, globToPattern, makeUploadBatches, BATCH_BYTES, BATCH_FILES } from './limits';
export { pathLabel } from './pathLabel';
export { runUpload, SKIP_LIST_SHOWN } from './runUpload';
export { sendUploadBatch, uploadForm } from './form';
export { useUploadRunner, SUMMARY_WITH_SKIPS_MS, type UploadRunnerOptions } from './useUploadRunner';
export { UploadProgress } from './UploadProgress';
export { uploadTextsFrom } from './texts';
export type {
  DocumentStatus, IngestLimits, SkipCode, SkipEntry, SkippedFile, UploadAnswer, UploadAnswerItem, UploadItem,
  UploadRunState, UploadTexts,
} from './types';
