// The one client of the workspace server: URLs, headers, errors, streams and
// the shared query cache.
export { ApiError, NetworkError, errorText, isAbort } from './errors';
export { buildUrl, API_BASE, type Query, type QueryValue } from './url';
export { request, upload, download, type RequestOptions, type CallOptions, type UploadOptions } from './request';
export {
  stream,
  parseEventBlock,
  STREAM_EVENT_NAMES,
  type StreamEvent,
  type StreamEventName,
  type StreamOptions,
} from './stream';
export { createQueryClient, invalidateAfterChange, queryClient, shouldRetry, retryDelay, STALE_TIME_MS } from './queryClient';
export { saveFile } from '@/bridge';

import { httpMethods } from './request';
import { stream as streamEvents } from './stream';

export const api = { ...httpMethods, stream: streamEvents };
