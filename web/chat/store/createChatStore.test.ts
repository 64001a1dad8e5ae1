import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatRequest, Message } from '../types';
import { createChatStore, EMPTY_SESSION, type ChatDeps } from './createChatStore';
import { thoughtSeconds } from '../format';

interface Call {
  body: ChatRequest;
  signal: AbortSignal;
  emit(type: string, data?: Record<string, unknown>): void;
  fail(error: unknown): void;
  end(): Promise<void>;
}

function harness() {
  let clock = 1_000_000;
  const calls: Call[] = [];
  const deps: ChatDeps = {
    stream: (body, onEvent, signal, onError) =>
      new Promise<void>((resolve) => {
        signal.addEventListener('abort', () => resolve());
        calls.push({
          body,
          signal,
          emit: (type, data = {}) => onEvent({ type, data }),
          fail: (error) => { onError(error); resolve(); },
          end: async () => { resolve(); await Promise.resolve(); await Promise.resolve(); },
        });
      }),
    invalidate: vi.fn(),
    notifyError: vi.fn(),
    errorText: (e) => (e instanceof Error ? e.message : 'Unexpected error'),
    eventErrorText: (code, message) => (code === 'model_unavailable' ? 'catalog: model unavailable' : String(message)),
    now: () => clock,
    answerEnded: vi.fn(),
  };
  const store = createChatStore(deps);
  return {
    store,
    deps,
    calls,
    last: () => calls[calls.length - 1],
    advance: (ms: number) => { clock += ms; },
    session: (id = 'c1') => store.getState().sessions[id] ?? EMPTY_SESSION,
    answer: (id = 'c1') => {
      const m = store.getState().sessions[id].messages;
      return m[m.length - 1];
    },
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function serverMsg(id: string, role: Message['role'], content = id, extra: Partial<Message> = {}): Message {
  return { id, role, content, created_at: '2026-01-01T00:00:00Z', attachments: [], tool_calls: [], sources: [], usage: null, ...extra };
}

let h: ReturnType<typeof harness>;
beforeEach(() => { h = harness(); });

describe('send', () => {
  it('appends the user message and a pending placeholder and posts the request body', () => {
    h.store.getState().send({
      conversationId: 'c1', content: '  hello  ', model: 'm1', skillId: 'auto',
      attachmentIds: ['a1'], attachmentNames: [{ id: 'a1', filename: 'x.pdf' }],
    });
    const s = h.session();
    expect(s.streaming).toBe(true);
    expect(s.controller).toBeInstanceOf(AbortController);
    expect(s.messages.map((m) => [m.role, m.content, m.pending])).toEqual([['user', 'hello', undefined], ['assistant', '', true]]);
    expect(s.messages[0].id).toMatch(/^local-user-\d+$/);
    expect(s.messages[0].attachments).toEqual([{ id: 'a1', filename: 'x.pdf' }]);
    expect(s.messages[1].id).toMatch(/^local-assistant-\d+$/);
    expect(s.messages[0].client_key).not.toBe(s.messages[1].client_key);
    expect(h.last().body).toEqual({ conversation_id: 'c1', content: 'hello', model: 'm1', skill_id: 'auto', attachment_ids: ['a1'] });
  });

  it('leaves out model, skill and attachments that are not selected', () => {
    h.store.getState().send({ conversationId: 'c1', content: 'x', model: null, skillId: '', attachmentIds: [] });
    expect(h.last().body).toEqual({ conversation_id: 'c1', content: 'x' });
  });

  it('is refused while the conversation streams', () => {
    h.store.getState().send({ conversationId: 'c1', content: 'a' });
    expect(h.store.getState().send({ conversationId: 'c1', content: 'b' })).toBe(false);
    expect(h.calls).toHaveLength(1);
  });
});

describe('events', () => {
  it('assembles the answer from every event, replacing messages instead of mutating them', async () => {
    const { store } = h;
    store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    const seen: Message[] = [];
    const keep = () => seen.push(h.answer());
    keep();
    c.emit('skill_selected', { skill_id: 's9', name: 'Analyst' }); keep();
    c.emit('message_start', { message_id: 'srv-a1', model: 'm1', endpoint_name: 'gpu-1' }); keep();
    c.emit('reasoning_delta', { delta: 'hmm' }); keep();
    c.emit('text_delta', { delta: 'Hel' }); keep();
    c.emit('text_delta', { delta: 'lo' }); keep();
    c.emit('tool_call_start', { tool_call_id: 't1', name: 'kb_search', arguments: { q: 'x' }, mode: 'prompted' }); keep();
    c.emit('tool_call_end', { tool_call_id: 't1', status: 'done', duration_ms: 12, result_summary: '3 hits' }); keep();
    c.emit('sources', { items: [{ document_id: 'd1', filename: 'a.pdf', page: 1, score: 0.9 }] });
    c.emit('sources', { items: [{ document_id: 'd2', filename: 'b.pdf', page: null, score: 0.5 }] }); keep();
    c.emit('usage', { prompt_tokens: 10, completion_tokens: 5, tokens_per_s: 20, ttft_ms: 100 }); keep();
    c.emit('message_end'); keep();

    const a = h.answer();
    expect(a).toMatchObject({
      id: 'srv-a1', model: 'm1', endpoint_name: 'gpu-1', skill_id: 's9', skill_name: 'Analyst',
      reasoning: 'hmm', content: 'Hello', pending: false,
      sources: [{ document_id: 'd2', filename: 'b.pdf', page: null, score: 0.5 }],
      usage: { prompt_tokens: 10, completion_tokens: 5, tokens_per_s: 20, ttft_ms: 100 },
    });
    expect(a.tool_calls).toEqual([{
      id: 't1', name: 'kb_search', arguments: { q: 'x' }, status: 'done', duration_ms: 12,
      result: null, result_summary: '3 hits', mode: 'prompted',
    }]);
    // Every snapshot is a distinct object and earlier snapshots were never changed afterwards.
    expect(new Set(seen).size).toBe(seen.length);
    expect(seen[0]).toMatchObject({ content: '', pending: true, tool_calls: [] });
    expect(seen[4].content).toBe('Hel');
    expect(seen[6].tool_calls[0].status).toBe('running');
    // The user message object is untouched by answer events.
    expect(h.session().messages[0]).toBe(store.getState().sessions.c1.messages[0]);
  });

  it('invalidates the assets only for a tool result with files or an artifact', () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    c.emit('tool_call_start', { tool_call_id: 't1', name: 'file_create', arguments: {} });
    c.emit('tool_call_start', { tool_call_id: 't2', name: 'kb_search', arguments: {} });
    c.emit('tool_call_end', { tool_call_id: 't2', status: 'done', result: { files: [] } });
    expect(h.deps.invalidate).not.toHaveBeenCalled();
    c.emit('tool_call_end', { tool_call_id: 't1', status: 'done', result: { files: [{ id: 'f', filename: 'a.csv' }] } });
    expect(h.deps.invalidate).toHaveBeenCalledWith(['chat-assets', 'c1']);
    const before = h.answer();
    c.emit('tool_call_end', { tool_call_id: 'nope', status: 'error', result: { artifact_id: 'x' } });
    expect(h.answer()).toBe(before);
    expect(h.deps.invalidate).toHaveBeenCalledTimes(1);
  });

  it('keeps the answer pending after an error event until the stream ends, showing the catalog text', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    c.emit('text_delta', { delta: 'part' });
    c.emit('error', { code: 'model_unavailable', message: 'raw server text' });
    expect(h.deps.notifyError).toHaveBeenCalledWith('catalog: model unavailable');
    expect(h.answer()).toMatchObject({ error: 'catalog: model unavailable', pending: true, content: 'part' });
    expect(h.session().streaming).toBe(true);
    await c.end();
    expect(h.answer().pending).toBe(false);
    expect(h.session()).toMatchObject({ streaming: false, controller: null });
  });

  it('a stream ending without message_end leaves the answer settled and refreshes the server copies', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    h.last().emit('text_delta', { delta: 'x' });
    await h.last().end();
    expect(h.answer().pending).toBe(false);
    expect(h.deps.invalidate).toHaveBeenCalledWith(['conversations']);
    expect(h.deps.invalidate).toHaveBeenCalledWith(['conversation', 'c1']);
    expect(h.deps.invalidate).toHaveBeenCalledWith(['chat-assets', 'c1']);
  });
});

describe('reasoning clock', () => {
  it('adds reasoning phases separated by a tool call', () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    c.emit('reasoning_delta', { delta: 'a' });
    h.advance(1200);
    c.emit('tool_call_start', { tool_call_id: 't', name: 'web_search', arguments: {} });
    expect(h.answer().reasoning_ms).toBe(1200);
    c.emit('reasoning_delta', { delta: 'b' });
    expect(h.answer().reasoning_ms).toBeUndefined();
    h.advance(800);
    c.emit('reasoning_delta', { delta: 'c' });
    h.advance(500);
    c.emit('text_delta', { delta: 'answer' });
    expect(h.answer()).toMatchObject({ reasoning: 'abc', reasoning_ms: 2500 });
    // A text delta without a running clock changes no time.
    h.advance(9000);
    c.emit('text_delta', { delta: '!' });
    expect(h.answer().reasoning_ms).toBe(2500);
  });

  it('stop during reasoning records the time so far and settles the answer', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    c.emit('reasoning_delta', { delta: 'thinking' });
    h.advance(1400);
    h.store.getState().stop('c1');
    expect(c.signal.aborted).toBe(true);
    const a = h.answer();
    expect(a).toMatchObject({ reasoning_ms: 1400, pending: false });
    expect(thoughtSeconds(a.reasoning_ms!)).toBe(1);
    expect(h.session()).toMatchObject({ streaming: false, controller: null });
    await flush();
    expect(h.deps.notifyError).not.toHaveBeenCalled();
    expect(h.deps.invalidate).toHaveBeenCalledWith(['conversations']);
  });
});

describe('regenerate and edit', () => {
  function seed(messages: Message[]) {
    h.store.getState().hydrate('c1', messages);
  }

  it('regenerate after two assistant messages leaves one placeholder', () => {
    seed([serverMsg('u1', 'user'), serverMsg('a1', 'assistant'), serverMsg('a2', 'assistant')]);
    expect(h.store.getState().regenerate({ conversationId: 'c1', model: 'm', skillId: 'auto' })).toBe(true);
    const ms = h.session().messages;
    expect(ms).toHaveLength(2);
    expect(ms[0].id).toBe('u1');
    expect(ms[1]).toMatchObject({ role: 'assistant', content: '', pending: true });
    expect(h.last().body).toEqual({ conversation_id: 'c1', regenerate: true, model: 'm', skill_id: 'auto' });
  });

  it('regenerate and edit do nothing without a session, while streaming or without their user message', () => {
    const s = h.store.getState();
    expect(s.regenerate({ conversationId: 'none' })).toBe(false);
    seed([serverMsg('a0', 'assistant')]);
    expect(s.regenerate({ conversationId: 'c1' })).toBe(false);
    expect(s.editAndResend({ conversationId: 'c1', messageId: 'a0', content: 'x' })).toBe(false);
    s.send({ conversationId: 'c1', content: 'q' });
    expect(s.regenerate({ conversationId: 'c1' })).toBe(false);
    expect(h.calls).toHaveLength(1);
  });

  it('editing the second of three user messages drops the third and the answers after it', () => {
    seed([
      serverMsg('u1', 'user'), serverMsg('a1', 'assistant'),
      serverMsg('u2', 'user', 'old', { attachments: [{ id: 'att', filename: 'f.txt' }] }), serverMsg('a2', 'assistant'),
      serverMsg('u3', 'user'), serverMsg('a3', 'assistant'),
    ]);
    h.store.getState().editAndResend({ conversationId: 'c1', messageId: 'u2', content: ' new ', skillId: 'sk' });
    const ms = h.session().messages;
    expect(ms.map((m) => m.content)).toEqual(['u1', 'a1', 'new', '']);
    expect(ms[2]).toMatchObject({ role: 'user', attachments: [{ id: 'att', filename: 'f.txt' }] });
    expect(ms[2].id).toMatch(/^local-user-/);
    expect(h.last().body).toEqual({ conversation_id: 'c1', content: 'new', edit_message_id: 'u2', skill_id: 'sk', attachment_ids: ['att'] });
  });

  it('a failed edit-and-resend restores the thread and keeps the edited text for the editor', async () => {
    seed([serverMsg('u1', 'user', 'old question'), serverMsg('a1', 'assistant', 'answer')]);
    h.store.getState().editAndResend({ conversationId: 'c1', messageId: 'u1', content: ' new question ' });
    h.last().fail(new Error('HTTP 500'));
    await flush();
    expect(h.session().messages.map((m) => [m.id, m.content, m.unsent_edit])).toEqual([
      ['u1', 'old question', 'new question'], ['a1', 'answer', undefined],
    ]);
  });

  it('a failure before any event restores the rollback copy; after an event it marks the answer', async () => {
    const original = [serverMsg('u1', 'user'), serverMsg('a1', 'assistant', 'first answer')];
    seed(original);
    const before = h.session().messages;
    h.store.getState().regenerate({ conversationId: 'c1' });
    h.last().fail(new Error('HTTP 500'));
    await flush();
    expect(h.session().messages).toBe(before);
    expect(h.session().streaming).toBe(false);
    expect(h.deps.notifyError).toHaveBeenCalledWith('HTTP 500');

    h.store.getState().regenerate({ conversationId: 'c1' });
    h.last().emit('text_delta', { delta: 'partial' });
    h.last().fail(new Error('Cannot reach the server'));
    await flush();
    expect(h.session().messages.map((m) => m.content)).toEqual(['u1', 'partial']);
    expect(h.answer()).toMatchObject({ error: 'Cannot reach the server', pending: false });
  });

  it('a refused send keeps the user message and shows the error on the placeholder', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    h.last().fail(new Error('denied'));
    await flush();
    expect(h.session().messages.map((m) => [m.role, m.error])).toEqual([['user', undefined], ['assistant', 'denied']]);
  });

  it('a send refused as busy can be sent again as it was; other refusals cannot', async () => {
    const busy = Object.assign(new Error('busy, retry in 5 s'), { busy: true });
    h.deps.canResend = (e) => (e as { busy?: boolean }).busy === true;
    h.store.getState().send({
      conversationId: 'c1', content: 'q', model: 'm1', attachmentIds: ['a1'], attachmentNames: [{ id: 'a1', filename: 'x.pdf' }],
    });
    h.last().fail(busy);
    await flush();
    const question = h.session().messages[0];
    expect(h.answer()).toMatchObject({ error: 'busy, retry in 5 s', resendable: true, pending: false });

    expect(h.store.getState().resend({ conversationId: 'c1', model: 'm2', skillId: 'auto' })).toBe(true);
    expect(h.last().body).toEqual({ conversation_id: 'c1', content: 'q', model: 'm2', skill_id: 'auto', attachment_ids: ['a1'] });
    // The question stays as it was drawn; only the answer starts over.
    expect(h.session().messages[0]).toBe(question);
    expect(h.session().messages).toHaveLength(2);
    expect(h.answer()).toMatchObject({ pending: true, content: '' });
    expect(h.answer().error).toBeUndefined();
    expect(h.store.getState().resend({ conversationId: 'c1' })).toBe(false);  // while streaming

    h.last().fail(new Error('denied'));
    await flush();
    expect(h.answer()).toMatchObject({ error: 'denied' });
    expect(h.answer().resendable).toBeUndefined();
    expect(h.store.getState().resend({ conversationId: 'c1' })).toBe(false);
  });

  it('a busy refusal after an event, or of a regenerate, is not offered for sending again', async () => {
    h.deps.canResend = () => true;
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    h.last().emit('text_delta', { delta: 'part' });
    h.last().fail(new Error('busy'));
    await flush();
    expect(h.answer()).toMatchObject({ error: 'busy', content: 'part' });
    expect(h.answer().resendable).toBeUndefined();

    h.store.getState().regenerate({ conversationId: 'c1' });
    h.last().fail(new Error('busy'));
    await flush();
    expect(h.session().messages.map((m) => m.content)).toEqual(['q', 'part']);
    expect(h.store.getState().resend({ conversationId: 'c1' })).toBe(false);
  });

  it('an aborted request is never reported', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const c = h.last();
    h.store.getState().stop('c1');
    c.fail(new DOMException('aborted', 'AbortError'));
    await flush();
    expect(h.deps.notifyError).not.toHaveBeenCalled();
    expect(h.answer().error).toBeUndefined();
  });
});

describe('the end of an answer', () => {
  const cases: { name: string; run: () => Promise<void>; end: Record<string, unknown> }[] = [
    {
      name: 'complete',
      run: async () => { const c = h.last(); c.emit('text_delta', { delta: 'Done.\nMore' }); c.emit('message_end'); await c.end(); },
      end: { content: 'Done.\nMore', error: null, aborted: false },
    },
    {
      name: 'an error event',
      run: async () => { const c = h.last(); c.emit('text_delta', { delta: 'part' }); c.emit('error', { code: 'x', message: 'boom' }); await c.end(); },
      end: { content: 'part', error: 'boom', aborted: false },
    },
    {
      name: 'a refused request',
      run: async () => { h.last().fail(new Error('denied')); await flush(); },
      end: { content: '', error: 'denied', aborted: false },
    },
    {
      name: 'stopped by the user',
      run: async () => { const c = h.last(); c.emit('text_delta', { delta: 'half' }); h.store.getState().stop('c1'); await flush(); },
      end: { content: 'half', error: null, aborted: true },
    },
  ];
  it.each(cases)('is told once when the answer ends: $name', async ({ run, end }) => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    await run();
    expect(h.deps.answerEnded).toHaveBeenCalledTimes(1);
    expect(h.deps.answerEnded).toHaveBeenCalledWith({ conversationId: 'c1', ...end });
  });

  it('a refused regenerate that put the thread back reports the failure, not the old answer', async () => {
    h.store.getState().hydrate('c1', [serverMsg('u1', 'user'), serverMsg('a1', 'assistant', 'old answer')]);
    h.store.getState().regenerate({ conversationId: 'c1' });
    h.last().fail(new Error('denied'));
    await flush();
    expect(h.deps.answerEnded).toHaveBeenCalledWith({ conversationId: 'c1', content: '', error: 'denied', aborted: false });
  });

  it('a request replaced by a newer one of its conversation is not reported', async () => {
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const first = h.last();
    h.store.getState().stop('c1');
    h.store.getState().send({ conversationId: 'c1', content: 'again' });
    await first.end();
    expect(h.deps.answerEnded).not.toHaveBeenCalled();
  });
});

describe('server copies', () => {
  it('hydrates an empty session only, without tool messages and with the endpoint from usage', () => {
    const usage = { prompt_tokens: 1, completion_tokens: 1, tokens_per_s: null, ttft_ms: null, endpoint_name: 'ep' };
    h.store.getState().hydrate('c1', [serverMsg('u1', 'user'), serverMsg('t1', 'tool'), serverMsg('a1', 'assistant', 'x', { usage })]);
    expect(h.session().messages.map((m) => m.id)).toEqual(['u1', 'a1']);
    expect(h.session().messages[1].endpoint_name).toBe('ep');
    h.store.getState().hydrate('c1', [serverMsg('other', 'user')]);
    expect(h.session().messages.map((m) => m.id)).toEqual(['u1', 'a1']);
  });

  it('adopts server ids once the session is idle and the server holds the message', async () => {
    h.store.getState().hydrate('c1', [serverMsg('u1', 'user'), serverMsg('a1', 'assistant')]);
    h.store.getState().send({ conversationId: 'c1', content: 'q' });
    const key = h.session().messages[2].client_key;
    const server = [serverMsg('u1', 'user'), serverMsg('a1', 'assistant'), serverMsg('u2', 'user', 'q'), serverMsg('a2', 'assistant')];
    h.store.getState().adoptServerIds('c1', server);
    expect(h.session().messages[2].id).toMatch(/^local-user-/);
    await h.last().end();
    h.store.getState().adoptServerIds('c1', server.slice(0, 2));
    expect(h.session().messages[2].id).toMatch(/^local-user-/);
    const before = h.session().messages;
    h.store.getState().adoptServerIds('c1', server);
    const after = h.session().messages;
    expect(after[2]).toMatchObject({ id: 'u2', client_key: key });
    expect(after[0]).toBe(before[0]);
    expect(after[3]).toBe(before[3]);
  });

  it('after a send the server never stored, later messages still get their server ids', async () => {
    h.store.getState().hydrate('c1', [serverMsg('u1', 'user', 'first'), serverMsg('a1', 'assistant')]);
    h.store.getState().send({ conversationId: 'c1', content: 'lost' });
    h.last().fail(new Error('Cannot reach the server'));
    await flush();
    h.store.getState().send({ conversationId: 'c1', content: 'kept' });
    h.last().emit('message_start', { message_id: 'a3' });
    await h.last().end();
    const server = [
      serverMsg('u1', 'user', 'first'), serverMsg('a1', 'assistant'),
      serverMsg('u3', 'user', 'kept'), serverMsg('a3', 'assistant'),
    ];
    h.store.getState().adoptServerIds('c1', server);
    const users = h.session().messages.filter((m) => m.role === 'user');
    expect(users.map((m) => [m.content, m.id.startsWith('local-') ? 'local' : m.id])).toEqual([
      ['first', 'u1'], ['lost', 'local'], ['kept', 'u3'],
    ]);
    // Edit and resend now names the message the server knows.
    h.store.getState().editAndResend({ conversationId: 'c1', messageId: 'u3', content: 'kept, edited' });
    expect(h.last().body).toMatchObject({ edit_message_id: 'u3', content: 'kept, edited' });
  });

  it('marks folded messages and leaves the session alone when nothing changes', () => {
    h.store.getState().hydrate('c1', [serverMsg('u1', 'user'), serverMsg('a1', 'assistant'), serverMsg('u2', 'user')]);
    h.store.getState().markFolded('c1', ['u1', 'a1']);
    expect(h.session().messages.map((m) => Boolean(m.folded))).toEqual([true, true, false]);
    const s = h.session();
    h.store.getState().markFolded('c1', ['u1', 'a1']);
    expect(h.session()).toBe(s);
    h.store.getState().markFolded('c1', []);
    expect(h.session().messages.map((m) => m.folded)).toEqual([false, false, undefined]);
  });
});

describe('concurrency and reset', () => {
  it('two conversations stream side by side without interfering', async () => {
    const s = h.store.getState();
    s.send({ conversationId: 'c1', content: 'one' });
    const one = h.last();
    s.send({ conversationId: 'c2', content: 'two' });
    const two = h.last();
    one.emit('reasoning_delta', { delta: 'r1' });
    h.advance(3000);
    two.emit('text_delta', { delta: 'B' });
    one.emit('text_delta', { delta: 'A' });
    expect(h.answer('c1')).toMatchObject({ content: 'A', reasoning_ms: 3000 });
    expect(h.answer('c2')).toMatchObject({ content: 'B' });
    expect(h.answer('c2').reasoning_ms).toBeUndefined();
    h.store.getState().stop('c2');
    expect(one.signal.aborted).toBe(false);
    expect(h.session('c1').streaming).toBe(true);
    one.emit('text_delta', { delta: 'A' });
    await one.end();
    expect(h.answer('c1')).toMatchObject({ content: 'AA', pending: false });
  });

  it('a stopped request finishing late does not end the stream that replaced it', async () => {
    const { store } = h;
    store.getState().send({ conversationId: 'c1', content: 'a' });
    store.getState().stop('c1');
    // The aborted request's end runs only after the next send has started.
    store.getState().send({ conversationId: 'c1', content: 'b' });
    await flush();
    expect(h.session()).toMatchObject({ streaming: true });
    expect(h.answer().pending).toBe(true);
    h.last().emit('text_delta', { delta: 'ok' });
    expect(h.answer().content).toBe('ok');
  });

  it('reset aborts every stream and empties the sessions', () => {
    const s = h.store.getState();
    s.send({ conversationId: 'c1', content: 'one' });
    s.send({ conversationId: 'c2', content: 'two' });
    s.reset();
    expect(h.calls.every((c) => c.signal.aborted)).toBe(true);
    expect(h.store.getState().sessions).toEqual({});
  });
});
