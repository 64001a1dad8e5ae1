import { useSession } from '@/session/store';
import { ApiError, NetworkError, apiErrorFrom, isAbort } from './errors';
import { progressiveJson, type ProgressiveJson } from './progressiveJson';
import { buildUrl, type Query } from './url';

export interface RequestOptions {
  method?: string;
  body?: unknown;
  /** Send the session's bearer token (default true). */
  auth?: boolean;
  /** Sign out on a 401 (default true); sign-in, connect and provider calls pass false. */
  logoutOn401?: boolean;
  baseUrl?: string;
  query?: Query;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

export type CallOptions = Omit<RequestOptions, 'method' | 'body'>;

export function authHeader(auth = true): Record<string, string> {
  const token = useSession.getState().token;
  return auth && token ? { Authorization: `Bearer ${token}` } : {};
}

function sentToken(init: RequestInit): string | null {
  const value = (init.headers as Record<string, string> | undefined)?.Authorization;
  return value?.startsWith('Bearer ') ? value.slice('Bearer '.length) : null;
}

/** Sends and turns every failure into ApiError or NetworkError; an abort passes unchanged. */
export async function send(url: string, init: RequestInit, logoutOn401 = true): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(url, init);
  } catch (error) {
    if (isAbort(error) || init.signal?.aborted) throw error;
    throw new NetworkError();
  }
  if (response.ok) return response;
  const error = await apiErrorFrom(response);
  applySessionEffects(error, logoutOn401, sentToken(init));
  throw error;
}

/** The two session consequences of a failure, applied before the caller sees it. */
export function applySessionEffects(error: ApiError, logoutOn401: boolean, token: string | null): void {
  const session = useSession.getState();
  // A late answer to a request of an earlier session must not end the current one.
  if (token !== null && token !== session.token) return;
  if (error.isUnauthorized && logoutOn401) session.logout();
  if (error.isPasswordChangeRequired) session.setMustChangePassword(true);
}

/** A connection lost while the body arrives is a NetworkError too. */
async function readBody<R>(response: Response, read: (r: Response) => Promise<R>, signal?: AbortSignal): Promise<R> {
  try {
    return await read(response);
  } catch (error) {
    if (isAbort(error) || signal?.aborted) throw error;
    throw new NetworkError();
  }
}

const utf8 = new TextDecoder();

/**
 * The body as text, read as bytes and decoded at once: Blink's own text reader builds the string
 * piece by piece in one task as the last bytes arrive, which for a long conversation (2 MB) holds
 * the page for about 100 ms; the bytes arrive without that, and decoding them takes a third of it.
 * Decoding replaces malformed bytes and drops a byte-order mark, as `text()` does.
 */
const readText = async (r: Response) => utf8.decode(await r.arrayBuffer());

/**
 * An answer of unknown length is one the server writes while it reads its data (a long
 * conversation): its JSON is parsed as the pieces arrive (progressiveJson.ts), in the time the
 * page would otherwise spend waiting for the last of them. Decoding keeps `text()`'s rules.
 */
async function readProgressively(r: Response): Promise<ProgressiveJson> {
  const json = progressiveJson();
  const reader = r.body!.getReader();
  const decoder = new TextDecoder();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    json.push(decoder.decode(value, { stream: true }));
  }
  json.push(decoder.decode());
  return json;
}

/** The parsed JSON of a body; undefined for an empty one. A connection lost meanwhile is a NetworkError. */
async function readJson(response: Response, signal?: AbortSignal): Promise<unknown> {
  if (response.body && !response.headers.has('Content-Length')) {
    return (await readBody(response, readProgressively, signal)).end();
  }
  const text = await readBody(response, readText, signal);
  return text === '' ? undefined : JSON.parse(text);
}

/** The parsed JSON of the response; undefined for 204 or an empty body. */
export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const { method = 'GET', body, auth = true, logoutOn401 = true, baseUrl, query, headers, signal } = options;
  const isForm = body instanceof FormData;
  const hasBody = body !== undefined;
  const init: RequestInit = {
    method,
    headers: {
      Accept: 'application/json',
      ...authHeader(auth),
      ...(hasBody && !isForm ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    signal,
  };
  if (hasBody) init.body = isForm ? body : JSON.stringify(body);

  const response = await send(buildUrl(path, baseUrl, query), init, logoutOn401);
  if (response.status === 204) return undefined as T;
  return (await readJson(response, signal)) as T;
}

export interface UploadOptions extends CallOptions {
  /** Extra form fields appended after the files. */
  fields?: Record<string, string | Blob>;
}

/** Multipart POST: each file under the field name with its own file name, then the extra fields. */
export function upload<T = unknown>(
  path: string,
  files: File | Blob | ReadonlyArray<File | Blob>,
  fieldName = 'file',
  options: UploadOptions = {},
): Promise<T> {
  const { fields, ...rest } = options;
  const form = new FormData();
  const list: ReadonlyArray<File | Blob> = Array.isArray(files) ? files : [files as File | Blob];
  for (const file of list) {
    if (file instanceof File) form.append(fieldName, file, file.name);
    else form.append(fieldName, file);
  }
  for (const [name, value] of Object.entries(fields ?? {})) form.append(name, value);
  return request<T>(path, { ...rest, method: 'POST', body: form });
}

/** GET of a binary body; only the authorization and extra headers are sent. */
export async function download(path: string, options: CallOptions = {}): Promise<Blob> {
  const { auth = true, logoutOn401 = true, baseUrl, query, headers, signal } = options;
  const init: RequestInit = { method: 'GET', headers: { ...authHeader(auth), ...headers }, signal };
  const response = await send(buildUrl(path, baseUrl, query), init, logoutOn401);
  return readBody(response, (r) => r.blob(), signal);
}

export const httpMethods = {
  get: <T = unknown>(path: string, options?: CallOptions) => request<T>(path, { ...options, method: 'GET' }),
  post: <T = unknown>(path: string, body?: unknown, options?: CallOptions) =>
    request<T>(path, { ...options, method: 'POST', body }),
  put: <T = unknown>(path: string, body?: unknown, options?: CallOptions) =>
    request<T>(path, { ...options, method: 'PUT', body }),
  patch: <T = unknown>(path: string, body?: unknown, options?: CallOptions) =>
    request<T>(path, { ...options, method: 'PATCH', body }),
  delete: <T = unknown>(path: string, options?: CallOptions) => request<T>(path, { ...options, method: 'DELETE' }),
  upload,
  download,
};
