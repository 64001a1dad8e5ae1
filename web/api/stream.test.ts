import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSession } from '@/session';
import { ApiError, NetworkError, parseEventBlock, stream, type StreamEvent } from '.';

const fetchMock = vi.fn<typeof fetch>();
const encoder = new TextEncoder();

/** A response whose body arrives as the given byte chunks. */
function chunked(chunks: Array<string | Uint8Array>): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const c of chunks) controller.enqueue(typeof c === 'string' ? encoder.encode(c) : c);
      controller.close();
    },
  });
  return new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
}

async function collect(chunks: Array<string | Uint8Array>): Promise<StreamEvent[]> {
  fetchMock.mockResolvedValueOnce(chunked(chunks));
  const events: StreamEvent[] = [];
  await stream('/chat', { q: 1 }, { onEvent: (e) => events.push(e) });
  return events;
}

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok-9', user: { username: 'ann' } });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('parseEventBlock', () => {
  it.each([
    ['named event', 'event: text_delta\ndata: {"text":"hi"}', { type: 'text_delta', data: { text: 'hi' } }],
    ['no space after the colon', 'event:usage\ndata:{"n":1}', { type: 'usage', data: { n: 1 } }],
    ['two data lines', 'event: sources\ndata: {"items":\ndata: [1,2]}', { type: 'sources', data: { items: [1, 2] } }],
    ['comments, ids and CR line ends', ': ping\r\nid: 4\r\nretry: 10\r\nevent: message_end\r\ndata: {}\r', { type: 'message_end', data: {} }],
    ['only one leading space removed', 'event: text_delta\ndata:  "x"', { type: 'text_delta', data: 'x' }],
    ['no event line', 'data: {"a":1}', null],
    ['unknown name', 'event: ping\ndata: {}', null],
    ['[DONE]', 'event: message_end\ndata: [DONE]', null],
    ['data that is not JSON', 'event: text_delta\ndata: hello', null],
    ['no data', 'event: text_delta', null],
    ['only a comment', ': keep-alive', null],
  ])('%s', (_label, block, event) => {
    expect(parseEventBlock(block)).toEqual(event);
  });
});

describe('stream', () => {
  it('posts JSON asking for an event stream with the bearer token', async () => {
    await collect([]);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('https://vesk.test/api/v1/chat');
    expect(init).toMatchObject({
      method: 'POST',
      body: '{"q":1}',
      headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream', Authorization: 'Bearer tok-9' },
    });
  });

  it('delivers an event split inside a multi-byte character once, whole', async () => {
    const bytes = encoder.encode('event: text_delta\ndata: {"text":"Привет"}\n\n');
    const cut = bytes.indexOf(0xd0, 30) + 1; // between the two bytes of a Cyrillic letter
    const events = await collect([bytes.slice(0, cut), bytes.slice(cut)]);
    expect(events).toEqual([{ type: 'text_delta', data: { text: 'Привет' } }]);
  });

  it('accepts every blank-line separator and delivers a last block without one', async () => {
    const events = await collect([
      'event: message_start\ndata: {"id":1}\n\n',
      'event: text_delta\r\ndata: {"t":"a"}\r\n\r\n',
      'event: text_delta\ndata: {"t":"b"}\n\r\n',
      'event: text_delta\r\ndata: {"t":"c"}\r\n\n',
      'event: message_end\ndata: {"done":true}',
    ]);
    expect(events.map((e) => e.data)).toEqual([{ id: 1 }, { t: 'a' }, { t: 'b' }, { t: 'c' }, { done: true }]);
  });

  it('drops comments, unknown names, [DONE] and non-JSON data, keeping order', async () => {
    const events = await collect([
      ': connected\n\nevent: ping\ndata: {}\n\nevent: reasoning_',
      'delta\ndata: {"t":"r"}\n\nevent: text_delta\ndata: oops\n\ndata: [DONE]\n\n',
      'event: skill_selected\ndata: {"id":"s"}\n\n',
    ]);
    expect(events).toEqual([
      { type: 'reasoning_delta', data: { t: 'r' } },
      { type: 'skill_selected', data: { id: 's' } },
    ]);
  });

  it('returns quietly when aborted while reading', async () => {
    const controller = new AbortController();
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(encoder.encode('event: text_delta\ndata: {"t":1}\n\nevent: text_delta\ndata: {"t":2}\n\n'));
      },
    });
    fetchMock.mockImplementationOnce(async (_url, init) => {
      init?.signal?.addEventListener('abort', () => body.cancel().catch(() => undefined));
      return new Response(body.pipeThrough(new TransformStream(), { signal: init?.signal ?? undefined }));
    });
    const events: unknown[] = [];
    const onError = vi.fn();
    await stream('/chat', {}, {
      signal: controller.signal,
      onError,
      onEvent: (e) => {
        events.push(e);
        controller.abort();
      },
    });
    expect(events).toHaveLength(1);
    expect(onError).not.toHaveBeenCalled();
  });

  it('returns quietly when aborted while connecting', async () => {
    fetchMock.mockRejectedValueOnce(new DOMException('aborted', 'AbortError'));
    const onEvent = vi.fn();
    const onError = vi.fn();
    await expect(stream('/chat', {}, { onEvent, onError, signal: AbortSignal.abort() })).resolves.toBeUndefined();
    expect(onEvent).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
  });

  it('reports a response without body, a refused request and a broken connection', async () => {
    fetchMock.mockResolvedValueOnce(new Response(null, { status: 200 }));
    const onError = vi.fn();
    await stream('/chat', {}, { onEvent: vi.fn(), onError });
    expect(onError.mock.calls[0][0]).toEqual(new NetworkError('Server returned an empty stream'));

    fetchMock.mockResolvedValueOnce(new Response('{"detail":"No model"}', { status: 409 }));
    await expect(stream('/chat', {}, { onEvent: vi.fn() })).rejects.toMatchObject({ status: 409, detail: 'No model' });

    let pulls = 0;
    const broken = new ReadableStream<Uint8Array>({
      pull(c) {
        if (pulls++ === 0) c.enqueue(encoder.encode('event: text_delta\ndata: {"t":1}\n\n'));
        else c.error(new TypeError('network error'));
      },
    });
    fetchMock.mockResolvedValueOnce(new Response(broken));
    const events: unknown[] = [];
    const failure = vi.fn();
    await stream('/chat', {}, { onEvent: (e) => events.push(e), onError: failure });
    expect(events).toHaveLength(1);
    expect(failure.mock.calls[0][0]).toBeInstanceOf(NetworkError);
  });

  it('signs out on a 401 even from a stream', async () => {
    fetchMock.mockResolvedValueOnce(new Response('', { status: 401, statusText: 'Unauthorized' }));
    const onError = vi.fn();
    await stream('/chat', {}, { onEvent: vi.fn(), onError });
    expect(onError.mock.calls[0][0]).toBeInstanceOf(ApiError);
    expect(useSession.getState().token).toBeNull();
  });
});
