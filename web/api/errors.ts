import { i18n } from '@/i18n';

/** A request that reached the server and got a status outside 200–299. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly detail: string;
  readonly body: unknown;
  /** Seconds the server asked the client to wait before trying again (its Retry-After), or null. */
  readonly retryAfterSeconds: number | null;

  constructor(status: number, detail: string, body?: unknown, retryAfterSeconds: number | null = null) {
    super(detail);
    this.status = status;
    this.detail = detail;
    this.body = body;
    this.retryAfterSeconds = retryAfterSeconds;
  }

  /** The server refused for now, being at its limit, and said when to try again. */
  get isServerBusy(): boolean {
    return this.status === 503 && this.retryAfterSeconds !== null;
  }

  get isUnauthorized(): boolean {
    return this.status === 401;
  }

  get isLocked(): boolean {
    return this.status === 423;
  }

  get lockedUntil(): string | null {
    const body = this.body;
    if (body === null || typeof body !== 'object' || Array.isArray(body)) return null;
    const value = (body as Record<string, unknown>).locked_until;
    return typeof value === 'string' && value !== '' ? value : null;
  }

  get isPasswordChangeRequired(): boolean {
    return this.status === 403 && this.detail.toLowerCase().includes('password change required');
  }
}

export const NETWORK_ERROR_TEXT = 'Cannot reach the server';
export const EMPTY_STREAM_TEXT = 'Server returned an empty stream';

/** The request never got a status: unreachable server, broken connection, stream without body. */
export class NetworkError extends Error {
  override readonly name = 'NetworkError';

  constructor(message: string = NETWORK_ERROR_TEXT) {
    super(message);
  }
}

/** The text to show for any failure. */
export function errorText(error: unknown): string {
  if (error instanceof ApiError) return error.detail;
  if (error instanceof Error) return error.message;
  return 'Unexpected error';
}

export function isAbort(error: unknown): boolean {
  return error instanceof DOMException
    ? error.name === 'AbortError'
    : error instanceof Error && error.name === 'AbortError';
}

const STATUS_LINE_CODES = new Set([401, 403, 404, 413, 423, 429]);
const BODY_FALLBACK_CHARS = 300;

function localised(key: string, english: string, options: Record<string, unknown> = {}): string {
  return i18n.isInitialized ? i18n.t(key, { ...options, defaultValue: english }) : english;
}

/** Retry-After as seconds from now: a number of seconds or an HTTP date; null when absent or unreadable. */
function retryAfterSeconds(value: string | null, now = Date.now()): number | null {
  const text = value?.trim() ?? '';
  if (text === '') return null;
  if (/^\d+$/.test(text)) return Number(text);
  const at = Date.parse(text);
  return Number.isNaN(at) ? null : Math.max(0, Math.ceil((at - now) / 1000));
}

/** Turns a failed response into an ApiError, reading its body once. */
export async function apiErrorFrom(response: Response): Promise<ApiError> {
  const statusLine = `${response.status} ${response.statusText}`.trim();
  let text: string | undefined;
  try {
    text = await response.text();
  } catch {
    text = undefined;
  }

  let body: unknown;
  let detail: string | undefined;
  let fallback = statusLine;
  if (text !== undefined && text !== '') {
    try {
      body = JSON.parse(text);
      detail = detailOf(body);
    } catch {
      body = text;
      fallback = text.slice(0, BODY_FALLBACK_CHARS);
    }
  }
  const retryAfter = retryAfterSeconds(response.headers.get('Retry-After'));
  // A refusal at the server's limit is told in the user's language, whatever the server wrote.
  if (response.status === 503 && retryAfter !== null) {
    const seconds = Math.max(1, retryAfter);
    const busy = localised('common:error.serverBusy', `The server is busy right now. Try again in ${seconds} ${seconds === 1 ? 'second' : 'seconds'}.`, { count: seconds });
    return new ApiError(response.status, busy, body, retryAfter);
  }
  return new ApiError(response.status, detail ?? statusFallback(response.status, fallback), body, retryAfter);
}

function detailOf(body: unknown): string | undefined {
  if (body === null || typeof body !== 'object') return undefined;
  const record = body as Record<string, unknown>;
  const candidate = record.detail ?? record.message;
  if (typeof candidate === 'string') return candidate !== '' ? candidate : undefined;
  // Validation errors arrive as arrays or objects: show them as JSON text.
  if (candidate) return JSON.stringify(candidate);
  return undefined;
}

function statusFallback(status: number, fallback: string): string {
  if (status === 502 || status === 503 || status === 504) {
    return localised('common:error.serverUnavailable', 'The server is temporarily unavailable. Try again in a moment.');
  }
  if (status === 500) return localised('common:error.serverError', 'The server hit an error. Try again.');
  if (STATUS_LINE_CODES.has(status)) return fallback;
  return `HTTP ${status}`;
}
