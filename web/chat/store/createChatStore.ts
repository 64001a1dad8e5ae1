// The in-memory chat store: one session per conversation, each with its own stream, abort
// handle and reasoning clock. Every change replaces the session and the changed message, so
// readers never see a half-updated message and only what changed is drawn again.
import { create } from 'zustand';
import type { AttachmentRef, ChatEvent, ChatRequest, Message } from '../types';
import { applyEvent, toolResultHasDeliverables } from './events';
import { displayedMessages, newAnswerPlaceholder, newUserMessage } from './messages';

export interface ChatSession {
  messages: Message[];
  streaming: boolean;
  controller: AbortController | null;
}

export const EMPTY_SESSION: ChatSession = Object.freeze({ messages: [], streaming: false, controller: null }) as ChatSession;

export interface SendArgs {
  conversationId: string;
  content: string;
  model?: string | null;
  skillId?: string | null;
  attachmentIds?: string[];
  attachmentNames?: AttachmentRef[];
}

export interface RegenerateArgs {
  conversationId: string;
  model?: string | null;
  skillId?: string | null;
}

export interface EditArgs extends RegenerateArgs {
  messageId: string;
  content: string;
}

export interface ChatState {
  sessions: Record<string, ChatSession>;
  /** Each returns whether a request was started. */
  send(args: SendArgs): boolean;
  regenerate(args: RegenerateArgs): boolean;
  editAndResend(args: EditArgs): boolean;
  /** Sends again a message whose answer was refused as resendable; the user message stays as it is. */
  resend(args: RegenerateArgs): boolean;
  stop(conversationId: string): void;
  hydrate(conversationId: string, serverMessages: readonly Message[]): void;
  adoptServerIds(conversationId: string, serverMessages: readonly Message[]): void;
  markFolded(conversationId: string, foldedIds: readonly string[]): void;
  /** Aborts every stream and forgets every session (sign-in, sign-out). */
  reset(): void;
}

export interface ChatDeps {
  stream(body: ChatRequest, onEvent: (event: ChatEvent) => void, signal: AbortSignal, onError: (error: unknown) => void): Promise<void>;
  invalidate(key: readonly unknown[]): void;
  notifyError(text: string): void;
  /** Text of a failed request (ApiError detail, network message…). */
  errorText(error: unknown): string;
  /** Whether a failure before any event leaves nothing on the server, so the same send may simply be repeated. */
  canResend?(error: unknown): boolean;
  /** Text of an "error" event of the stream. */
  eventErrorText(code: unknown, message: unknown): string;
  now(): number;
  /** Told once per request when its answer is over, however it ended. */
  answerEnded?(end: AnswerEnd): void;
}

/** How one request's answer ended. */
export interface AnswerEnd {
  conversationId: string;
  /** The answer's text; empty when the thread went back to what it was before the request. */
  content: string;
  /** The failure or the stream's "error" event, when there was one. */
  error: string | null;
  /** Stopped by the user, or by a reset. */
  aborted: boolean;
}

interface Clock {
  started: number;
  base: number;
}

function selection(value: string | null | undefined): string | undefined {
  return value ? value : undefined;
}

export function createChatStore(deps: ChatDeps) {
  const clocks = new Map<string, Clock>();

  return create<ChatState>()((set, get) => {
    const session = (id: string): ChatSession => get().sessions[id] ?? EMPTY_SESSION;

    const putSession = (id: string, next: ChatSession) => {
      set((s) => ({ sessions: { ...s.sessions, [id]: next } }));
    };

    /** Replaces the last message of the session through `change`; no-op when there is none. */
    const changeLast = (id: string, change: (m: Message) => Message) => {
      const s = get().sessions[id];
      if (!s || s.messages.length === 0) return;
      const last = s.messages[s.messages.length - 1];
      const next = change(last);
      if (next === last) return;
      const messages = s.messages.slice();
      messages[messages.length - 1] = next;
      putSession(id, { ...s, messages });
    };

    /** Stops the conversation's reasoning clock, if one runs, giving `m` the time reasoned. */
    const stopClock = (id: string, m: Message): Message => {
      const clock = clocks.get(id);
      if (!clock) return m;
      clocks.delete(id);
      return { ...m, reasoning_ms: clock.base + Math.max(0, deps.now() - clock.started) };
    };

    const onEvent = (id: string, { type, data }: ChatEvent) => {
      changeLast(id, (m) => {
        switch (type) {
          case 'reasoning_delta':
            // The base is read before the event clears reasoning_ms, so phases add up.
            if (!clocks.has(id)) clocks.set(id, { started: deps.now(), base: m.reasoning_ms ?? 0 });
            return applyEvent(m, type, data);
          case 'text_delta':
          case 'tool_call_start':
          case 'message_end':
            return applyEvent(stopClock(id, m), type, data);
          case 'error': {
            const text = deps.eventErrorText(data.code, data.message);
            deps.notifyError(text);
            return { ...stopClock(id, m), error: text };
          }
          case 'tool_call_end': {
            const next = applyEvent(m, type, data);
            if (next !== m && toolResultHasDeliverables(data.result)) deps.invalidate(['chat-assets', id]);
            return next;
          }
          default:
            return applyEvent(m, type, data);
        }
      });
    };

    /** Runs one request against the session already set up with `controller`. */
    const run = async (id: string, body: ChatRequest, controller: AbortController, rollback: Message[] | null) => {
      let anyEvent = false;
      let failure: string | null = null;
      let rolledBack = false;
      // A request owns the session until another one starts; a late finish of a stopped
      // request must not touch the stream that replaced it.
      const owns = () => get().sessions[id]?.controller === controller || (controller.signal.aborted && !session(id).streaming);
      const fail = (error: unknown) => {
        if (controller.signal.aborted || get().sessions[id]?.controller !== controller) return;
        const text = deps.errorText(error);
        failure = text;
        deps.notifyError(text);
        rolledBack = Boolean(rollback && !anyEvent);
        if (rollback && !anyEvent) putSession(id, { ...session(id), messages: rollback });
        else if (!anyEvent && !rollback && deps.canResend?.(error)) changeLast(id, (m) => ({ ...m, error: text, resendable: true }));
        else changeLast(id, (m) => ({ ...m, error: text }));
      };
      try {
        await deps.stream(
          body,
          (event) => {
            if (get().sessions[id]?.controller !== controller) return;
            anyEvent = true;
            onEvent(id, event);
          },
          controller.signal,
          fail,
        );
      } catch (error) {
        // A transport that throws instead of calling onError is treated the same way.
        fail(error);
      } finally {
        const owned = owns() && get().sessions[id] !== undefined;
        if (owned) {
          changeLast(id, (m) => {
            const stopped = stopClock(id, m);
            return stopped.pending ? { ...stopped, pending: false } : stopped;
          });
          putSession(id, { ...session(id), streaming: false, controller: null });
        }
        deps.invalidate(['conversations']);
        deps.invalidate(['conversation', id]);
        deps.invalidate(['chat-assets', id]);
        if (owned && deps.answerEnded) {
          const last = session(id).messages.at(-1);
          deps.answerEnded({
            conversationId: id,
            content: rolledBack ? '' : last?.content ?? '',
            error: failure ?? (rolledBack ? null : last?.error ?? null),
            aborted: controller.signal.aborted,
          });
        }
      }
    };

    const start = (id: string, messages: Message[], body: ChatRequest, rollback: Message[] | null) => {
      const controller = new AbortController();
      clocks.delete(id);
      putSession(id, { messages, streaming: true, controller });
      void run(id, body, controller, rollback);
      return true;
    };

    const baseBody = (id: string, model?: string | null, skillId?: string | null): ChatRequest => {
      const body: ChatRequest = { conversation_id: id };
      const m = selection(model);
      const sk = selection(skillId);
      if (m) body.model = m;
      if (sk) body.skill_id = sk;
      return body;
    };

    return {
      sessions: {},

      send({ conversationId: id, content, model, skillId, attachmentIds = [], attachmentNames = [] }) {
        const s = session(id);
        // The composer offers no send while streaming; refusing keeps one stream per conversation.
        if (s.streaming) return false;
        const now = deps.now();
        const text = content.trim();
        const body = { ...baseBody(id, model, skillId), content: text };
        if (attachmentIds.length > 0) body.attachment_ids = [...attachmentIds];
        const messages = [...s.messages, newUserMessage(text, [...attachmentNames], now), newAnswerPlaceholder(now)];
        return start(id, messages, body, null);
      },

      regenerate({ conversationId: id, model, skillId }) {
        const s = get().sessions[id];
        if (!s || s.streaming) return false;
        const lastUser = s.messages.findLastIndex((m) => m.role === 'user');
        if (lastUser < 0) return false;
        const messages = [...s.messages.slice(0, lastUser + 1), newAnswerPlaceholder(deps.now())];
        return start(id, messages, { ...baseBody(id, model, skillId), regenerate: true }, s.messages);
      },

      editAndResend({ conversationId: id, messageId, content, model, skillId }) {
        const s = get().sessions[id];
        if (!s || s.streaming) return false;
        const at = s.messages.findIndex((m) => m.id === messageId && m.role === 'user');
        if (at < 0) return false;
        const edited = s.messages[at];
        const now = deps.now();
        const text = content.trim();
        const messages = [...s.messages.slice(0, at), newUserMessage(text, [...edited.attachments], now), newAnswerPlaceholder(now)];
        const body: ChatRequest = { ...baseBody(id, model, skillId), content: text, edit_message_id: messageId };
        if (edited.attachments.length > 0) body.attachment_ids = edited.attachments.map((a) => a.id);
        // A failure restores the thread as it was, with the edited text kept for the editor.
        const rollback = s.messages.map((m, i) => (i === at ? { ...m, unsent_edit: text } : m));
        return start(id, messages, body, rollback);
      },

      resend({ conversationId: id, model, skillId }) {
        const s = get().sessions[id];
        if (!s || s.streaming || s.messages.length < 2) return false;
        const answer = s.messages[s.messages.length - 1];
        const question = s.messages[s.messages.length - 2];
        if (!answer.resendable || question.role !== 'user') return false;
        const body: ChatRequest = { ...baseBody(id, model, skillId), content: question.content };
        if (question.attachments.length > 0) body.attachment_ids = question.attachments.map((a) => a.id);
        return start(id, [...s.messages.slice(0, -1), newAnswerPlaceholder(deps.now())], body, null);
      },

      stop(id) {
        const s = get().sessions[id];
        if (!s?.streaming) return;
        s.controller?.abort();
        changeLast(id, (m) => {
          const stopped = stopClock(id, m);
          return stopped.pending ? { ...stopped, pending: false } : stopped;
        });
        putSession(id, { ...session(id), streaming: false, controller: null });
      },

      hydrate(id, serverMessages) {
        const s = get().sessions[id];
        if (s && (s.streaming || s.messages.length > 0)) return;
        const messages = displayedMessages(serverMessages);
        if (!s && messages.length === 0) return;
        putSession(id, { messages, streaming: false, controller: null });
      },

      adoptServerIds(id, serverMessages) {
        const s = get().sessions[id];
        if (!s || s.streaming) return;
        const newIds = matchServerIds(
          s.messages.filter((m) => m.role === 'user'),
          serverMessages.filter((m) => m.role === 'user'),
        );
        if (newIds.size === 0) return;
        putSession(id, { ...s, messages: s.messages.map((m) => (newIds.has(m) ? { ...m, id: newIds.get(m)! } : m)) });
      },

      markFolded(id, foldedIds) {
        const s = get().sessions[id];
        if (!s) return;
        const folded = new Set(foldedIds);
        let changed = false;
        const messages = s.messages.map((m) => {
          const want = folded.has(m.id);
          if (Boolean(m.folded) === want) return m;
          changed = true;
          return { ...m, folded: want };
        });
        if (changed) putSession(id, { ...s, messages });
      },

      reset() {
        for (const s of Object.values(get().sessions)) s.controller?.abort();
        clocks.clear();
        set({ sessions: {} });
      },
    };
  });
}

export type ChatStore = ReturnType<typeof createChatStore>;

const isLocal = (m: Message) => m.id.startsWith('local-');

/**
 * Pairs our user messages with the server's, walking both from the end: a message with a
 * server id pairs with the same id, a local one with the server message of the same text.
 * A local message the server never stored (its send failed before that) pairs with nothing
 * and is stepped over, so the messages after it still get their ids.
 */
export function matchServerIds(ours: readonly Message[], theirs: readonly Message[]): Map<Message, string> {
  const newIds = new Map<Message, string>();
  let i = ours.length - 1;
  let j = theirs.length - 1;
  while (i >= 0 && j >= 0) {
    const mine = ours[i];
    const server = theirs[j];
    if (mine.id === server.id) {
      i -= 1;
      j -= 1;
    } else if (isLocal(mine) && mine.content.trim() === server.content.trim()) {
      newIds.set(mine, server.id);
      i -= 1;
      j -= 1;
    } else if (isLocal(mine)) {
      i -= 1;
    } else {
      // The server holds a message this screen does not show: step over it.
      j -= 1;
    }
  }
  return newIds;
}
