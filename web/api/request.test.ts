import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSession } from '@/session';
import { changeLanguage, initI18n } from '@/i18n';
import { ApiError, NetworkError, api, buildUrl, errorText, isAbort, request } from '.';

const fetchMock = vi.fn<typeof fetch>();

function reply(body: BodyInit | null, init: ResponseInit = {}) {
  fetchMock.mockResolvedValueOnce(new Response(body, init));
}

/** The bytes as a stream of pieces of `size`; with `failAfter`, the connection is lost after that many. */
function inPieces(bytes: Uint8Array<ArrayBuffer>, size: number, failAfter = Infinity): ReadableStream<Uint8Array<ArrayBuffer>> {
  let at = 0;
  let sent = 0;
  return new ReadableStream({
    pull(controller) {
      if (sent++ >= failAfter) return controller.error(new TypeError('network error'));
      if (at >= bytes.length) return controller.close();
      controller.enqueue(bytes.slice(at, at + size));
      at += size;
    },
  });
}

function lastCall(): { url: string; init: RequestInit; headers: Record<string, string> } {
  const [url, init = {}] = fetchMock.mock.calls.at(-1)!;
  return { url: String(url), init, headers: (init.headers ?? {}) as Record<string, string> };
}

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok-1', user: { username: 'ann' }, mustChangePassword: false });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('buildUrl', () => {
  it.each([
    ['health', 'https://srv.example///', undefined, 'https://srv.example/api/v1/health'],
    ['/health', 'https://srv.example', undefined, 'https://srv.example/api/v1/health'],
    ['/api/v1/files/3/download', 'https://srv.example/', undefined, 'https://srv.example/api/v1/files/3/download'],
    ['/conversations', 'https://srv.example', { q: null, page: undefined, tag: '' }, 'https://srv.example/api/v1/conversations'],
    ['/items', 'https://srv.example', { q: 'a b&c', page: 2, all: false, x: '' }, 'https://srv.example/api/v1/items?q=a+b%26c&page=2&all=false'],
  ] as const)('%s on %s', (path, base, query, url) => {
    expect(buildUrl(path, base, query)).toBe(url);
  });

  it("uses the session's address when no base is given", () => {
    expect(buildUrl('/me')).toBe('https://vesk.test/api/v1/me');
  });
});

describe('request', () => {
  it('sends JSON with the bearer token and returns the parsed body', async () => {
    reply('{"id":7}', { status: 200 });
    await expect(api.post('/things', { name: 'x' }, { query: { dry: true } })).resolves.toEqual({ id: 7 });
    const { url, init, headers } = lastCall();
    expect(url).toBe('https://vesk.test/api/v1/things?dry=true');
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{"name":"x"}');
    expect(headers).toEqual({
      Accept: 'application/json',
      Authorization: 'Bearer tok-1',
      'Content-Type': 'application/json',
    });
  });

  it('omits the token when auth is off or there is none, and lets extra headers win', async () => {
    reply('{}');
    await api.get('/health', { auth: false, headers: { Accept: 'text/plain' } });
    expect(lastCall().headers).toEqual({ Accept: 'text/plain' });
    useSession.setState({ token: null });
    reply('{}');
    await api.get('/health');
    expect(lastCall().headers).toEqual({ Accept: 'application/json' });
  });

  it.each([
    ['204', () => new Response(null, { status: 204 })],
    ['an empty 200 body', () => new Response('', { status: 200 })],
  ])('gives nothing for %s', async (_label, make) => {
    fetchMock.mockResolvedValueOnce(make());
    await expect(api.delete('/things/1')).resolves.toBeUndefined();
  });

  // An answer of declared length is read whole; one without (written as the server reads it) arrives in pieces.
  it.each([
    ['of declared length', (bytes: Uint8Array<ArrayBuffer>): ResponseInit & { body: BodyInit } =>
      ({ body: bytes, headers: { 'Content-Length': String(bytes.length) } })],
    ['in pieces that cut characters', (bytes: Uint8Array<ArrayBuffer>): ResponseInit & { body: BodyInit } => ({ body: inPieces(bytes, 5) })],
  ])('reads a body %s as UTF-8 as the browser does: a leading byte-order mark dropped, a malformed byte replaced', async (_, make) => {
    const text = new TextEncoder().encode('{"title":"Привет, \u0561\u0580\u0587 X","messages":[{"id":"m-1"},{"id":"m-2"}]}');
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...text]);
    bytes[bytes.indexOf(0x58)] = 0xff; // the X
    const { body, headers } = make(bytes);
    reply(body, { status: 200, headers });
    await expect(api.get('/c/1')).resolves.toEqual({ title: 'Привет, արև \ufffd', messages: [{ id: 'm-1' }, { id: 'm-2' }] });
  });

  it('turns a connection lost while the pieces arrive into a NetworkError and passes an abort on', async () => {
    const bytes = new TextEncoder().encode('{"messages":[{"id":"m-1"},{"id":"m-2"}]}');
    reply(inPieces(bytes, 8, 2), { status: 200 });
    const error = await api.get('/c/1').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NetworkError);

    // As fetch does: an abort errors the body with the signal's reason.
    const abort = new AbortController();
    fetchMock.mockImplementationOnce(async (_url, init) => new Response(new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, 8));
        init?.signal?.addEventListener('abort', () => controller.error(init.signal!.reason));
      },
    }), { status: 200 }));
    const pending = api.get('/c/1', { signal: abort.signal }).catch((e: unknown) => e);
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
    abort.abort();
    const aborted = await pending;
    expect(aborted).toBe(abort.signal.reason);
    expect(isAbort(aborted)).toBe(true);
  });

  it('fails with the parse error on a success body that is not JSON', async () => {
    reply('<html>ok</html>', { status: 200 });
    const error = await api.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
    expect(errorText(error)).toBe((error as Error).message);
  });

  it('turns an unreachable server into a NetworkError and passes an abort on', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const error = await api.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NetworkError);
    expect((error as Error).name).toBe('NetworkError');
    expect(errorText(error)).toBe('Cannot reach the server');

    const abort = new DOMException('The operation was aborted.', 'AbortError');
    fetchMock.mockRejectedValueOnce(abort);
    await expect(api.get('/x', { signal: AbortSignal.abort() })).rejects.toBe(abort);
  });

  it('sends a multipart upload with each file under the field name, then the extra fields', async () => {
    reply('{"ok":true}');
    const files = [new File(['a'], 'a.txt'), new File(['bb'], 'b.md')];
    await api.upload('/kb/1/documents', files, 'files[]', { fields: { root_folder_id: '9' } });
    const { init, headers } = lastCall();
    expect(init.method).toBe('POST');
    expect(headers['Content-Type']).toBeUndefined();
    const form = init.body as FormData;
    expect(form.getAll('files[]').map((f) => (f as File).name)).toEqual(['a.txt', 'b.md']);
    expect(form.get('root_folder_id')).toBe('9');
    expect([...form.keys()]).toEqual(['files[]', 'files[]', 'root_folder_id']);
  });

  it('downloads a blob sending only the authorization and extra headers', async () => {
    reply(new Uint8Array([1, 2, 3]), { status: 200 });
    const blob = await api.download('/files/5/download', { headers: { Range: 'bytes=0-' } });
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    expect(lastCall().headers).toEqual({ Authorization: 'Bearer tok-1', Range: 'bytes=0-' });
  });
});

describe('ApiError from a failed response', () => {
  it.each([
    ['422 with validation errors', 422, '', '{"detail":[{"loc":["body","name"],"msg":"required"}]}', '[{"loc":["body","name"],"msg":"required"}]'],
    ['400 with a detail', 400, 'Bad Request', '{"detail":"Name taken"}', 'Name taken'],
    ['409 with a message', 409, 'Conflict', '{"detail":null,"message":"Busy"}', 'Busy'],
    ['404 with an HTML page', 404, 'Not Found', `<html>${'x'.repeat(400)}</html>`, `<html>${'x'.repeat(294)}`],
    ['404 empty', 404, 'Not Found', '', '404 Not Found'],
    ['429 with an empty detail', 429, 'Too Many Requests', '{"detail":""}', '429 Too Many Requests'],
    ['400 empty', 400, 'Bad Request', '', 'HTTP 400'],
    ['418 with a page', 418, "I'm a teapot", 'teapot', 'HTTP 418'],
    ['500 empty', 500, 'Internal Server Error', '', 'The server hit an error. Try again.'],
    ['500 with a detail', 500, 'Internal Server Error', '{"detail":"DB down"}', 'DB down'],
    ['503 with a page', 503, 'Service Unavailable', '<h1>busy</h1>', 'The server is temporarily unavailable. Try again in a moment.'],
  ])('%s', async (_label, status, statusText, body, detail) => {
    reply(body, { status, statusText });
    const error = await api.get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', status, detail, message: detail });
    expect(errorText(error)).toBe(detail);
  });

  it('a 503 with Retry-After says the server is busy, in the interface language, whatever its detail', async () => {
    reply('{"detail":"The server is writing too many answers at once"}', { status: 503, headers: { 'Retry-After': '5' } });
    const busy = (await api.post('/chat', {}).catch((e: unknown) => e)) as ApiError;
    expect(busy).toMatchObject({ status: 503, retryAfterSeconds: 5, isServerBusy: true });
    expect(errorText(busy)).toBe('The server is busy right now. Try again in 5 seconds.');

    await initI18n();
    await changeLanguage('ru');
    try {
      reply('', { status: 503, headers: { 'Retry-After': new Date(Date.now() + 21_500).toUTCString() } });
      const dated = (await api.get('/x').catch((e: unknown) => e)) as ApiError;
      expect(dated.retryAfterSeconds).toBeGreaterThanOrEqual(20);
      expect(dated.retryAfterSeconds).toBeLessThanOrEqual(22);
      expect(dated.detail).toMatch(/^Сервер сейчас занят\. Повторите попытку через 2[0-2] секунд[уы]?\.$/);
    } finally {
      await changeLanguage('en');
    }

    // Without a time to retry it stays the plain unavailable answer, and an unreadable one counts as none.
    reply('{"detail":"No model endpoint is configured"}', { status: 503 });
    const plain = (await api.get('/x').catch((e: unknown) => e)) as ApiError;
    expect(plain).toMatchObject({ detail: 'No model endpoint is configured', retryAfterSeconds: null, isServerBusy: false });
    reply('', { status: 503, headers: { 'Retry-After': 'soon' } });
    expect(await api.get('/x').catch((e: unknown) => e)).toMatchObject({ isServerBusy: false });
  });

  it('keeps the body and reads the lock deadline', async () => {
    reply('{"detail":"Locked","locked_until":"2026-01-01T00:00:00Z"}', { status: 423 });
    const locked = (await api.post('/auth/login', {}, { logoutOn401: false }).catch((e: unknown) => e)) as ApiError;
    expect(locked.isLocked).toBe(true);
    expect(locked.lockedUntil).toBe('2026-01-01T00:00:00Z');
    expect(locked.body).toEqual({ detail: 'Locked', locked_until: '2026-01-01T00:00:00Z' });

    reply('{"detail":"Locked","locked_until":""}', { status: 423 });
    const noDeadline = (await api.get('/x').catch((e: unknown) => e)) as ApiError;
    expect(noDeadline.lockedUntil).toBeNull();
  });
});

describe('session side effects', () => {
  it('signs out on 401', async () => {
    reply('{"detail":"Token expired"}', { status: 401, statusText: 'Unauthorized' });
    const error = (await api.get('/me').catch((e: unknown) => e)) as ApiError;
    expect(error.isUnauthorized).toBe(true);
    expect(useSession.getState()).toMatchObject({ token: null, user: null, signedOutReason: null, url: 'https://vesk.test' });
  });

  it("a late 401 for an earlier session's token leaves the new session alone", async () => {
    let answer!: (r: Response) => void;
    fetchMock.mockReturnValueOnce(new Promise<Response>((resolve) => (answer = resolve)));
    const pending = api.get('/conversations').catch((e: unknown) => e);
    useSession.getState().login('tok-2', { username: 'bob' });
    answer(new Response('{"detail":"Token expired"}', { status: 401 }));
    expect(await pending).toBeInstanceOf(ApiError);
    expect(useSession.getState()).toMatchObject({ token: 'tok-2', user: { username: 'bob' } });
  });

  it('keeps the session on a 401 when logoutOn401 is false', async () => {
    reply('{"detail":"Incorrect username or password"}', { status: 401 });
    await expect(request('/auth/login', { method: 'POST', body: {}, logoutOn401: false })).rejects.toBeInstanceOf(ApiError);
    expect(useSession.getState().token).toBe('tok-1');
  });

  it.each([
    ['403 password change required', 403, '{"detail":"Password Change Required"}', true],
    ['403 other', 403, '{"detail":"Forbidden"}', false],
    ['500 mentioning it', 500, '{"detail":"password change required"}', false],
  ])('%s', async (_label, status, body, forced) => {
    reply(body, { status });
    const error = (await api.get('/conversations').catch((e: unknown) => e)) as ApiError;
    expect(error.isPasswordChangeRequired).toBe(forced);
    expect(useSession.getState().mustChangePassword).toBe(forced);
    expect(useSession.getState().token).toBe('tok-1');
  });
});

describe('errorText', () => {
  it.each([
    [new ApiError(400, 'Bad name'), 'Bad name'],
    [new NetworkError(), 'Cannot reach the server'],
    [new Error('boom'), 'boom'],
    ['a string', 'Unexpected error'],
    [undefined, 'Unexpected error'],
  ])('%s → %s', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
