import { EMPTY_STREAM_TEXT, NetworkError, isAbort } from './errors';
import { authHeader, send } from './request';
import { buildUrl } from './url';

export const STREAM_EVENT_NAMES = [
  'message_start',
  'text_delta',
  'reasoning_delta',
  'tool_call_start',
  'tool_call_end',
  'sources',
  'usage',
  'message_end',
  'error',
  'skill_selected',
] as const;

export type StreamEventName = (typeof STREAM_EVENT_NAMES)[number];

export interface StreamEvent<D = unknown> {
  type: StreamEventName;
  data: D;
}

const ACCEPTED = new Set<string>(STREAM_EVENT_NAMES);

/** One event block of a server-sent event stream; null when it yields no event. */
export function parseEventBlock(block: string): StreamEvent | null {
  let name = 'message';
  const dataLines: string[] = [];
  for (const rawLine of block.split('\n')) {
    const line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    if (line === '' || line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') name = value;
    else if (field === 'data') dataLines.push(value);
  }
  if (dataLines.length === 0) return null;
  const data = dataLines.join('\n');
  if (data === '[DONE]' || !ACCEPTED.has(name)) return null;
  try {
    return { type: name as StreamEventName, data: JSON.parse(data) };
  } catch {
    return null;
  }
}

// A blank line: LF, optional CR, LF (covers \n\n, \r\n\r\n, \n\r\n, \r\n\n).
const SEPARATOR = /\r?\n\r?\n/;

/** Cuts every complete block off the buffer; returns the rest. */
export function drainBlocks(buffer: string, onBlock: (block: string) => void): string {
  let rest = buffer;
  for (let match = SEPARATOR.exec(rest); match; match = SEPARATOR.exec(rest)) {
    onBlock(rest.slice(0, match.index));
    rest = rest.slice(match.index + match[0].length);
  }
  return rest;
}

export interface StreamOptions {
  onEvent: (event: StreamEvent) => void;
  onError?: (error: Error) => void;
  signal?: AbortSignal;
  method?: string;
}

/** Reads a chat event stream; completes when the body ends. Aborting returns quietly. */
export async function stream(path: string, body: unknown, options: StreamOptions): Promise<void> {
  const { onEvent, onError, signal, method = 'POST' } = options;
  const fail = (error: unknown): void => {
    const err = error instanceof Error ? error : new Error(String(error));
    if (onError) onError(err);
    else throw err;
  };

  let response: Response;
  try {
    response = await send(
      buildUrl(path),
      {
        method,
        headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream', ...authHeader(true) },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal,
      },
      true,
    );
  } catch (error) {
    if (isAbort(error) || signal?.aborted) return;
    return fail(error);
  }
  if (!response.body) return fail(new NetworkError(EMPTY_STREAM_TEXT));

  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  let finished = false;
  // Nothing reaches the caller once it has aborted, even from a chunk already read.
  const deliver = (block: string): void => {
    if (signal?.aborted) return;
    const event = parseEventBlock(block);
    if (event) onEvent(event);
  };
  try {
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch (error) {
        if (isAbort(error) || signal?.aborted) return;
        // The body broke off: a transport failure unless it carries an error of its own.
        return fail(error instanceof TypeError || !(error instanceof Error) ? new NetworkError() : error);
      }
      if (chunk.done) break;
      buffer = drainBlocks(buffer + decoder.decode(chunk.value, { stream: true }), deliver);
      if (signal?.aborted) return;
    }
    finished = true;
    buffer = drainBlocks(buffer + decoder.decode(), deliver);
    const last = buffer;
    buffer = '';
    deliver(last);
  } catch (error) {
    if (signal?.aborted) return;
    return fail(error);
  } finally {
    buffer = '';
    if (!finished) reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}
