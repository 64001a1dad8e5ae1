// The application's chat store, wired to the server, the query cache and the notifications.
import { useStore } from 'zustand';
import { ApiError, errorText, invalidateAfterChange, queryClient } from '@/api';
import { i18n } from '@/i18n';
import { notify } from '@/frame/ui';
import { conversationsApi } from './api';
import { createChatStore, EMPTY_SESSION, type AnswerEnd, type ChatSession } from './store/createChatStore';

export { EMPTY_SESSION, type AnswerEnd, type ChatSession } from './store/createChatStore';

const answerListeners = new Set<(end: AnswerEnd) => void>();

/** Calls `listener` each time an answer is over; returns the function that stops it. */
export function onAnswerEnded(listener: (end: AnswerEnd) => void): () => void {
  answerListeners.add(listener);
  return () => { answerListeners.delete(listener); };
}

/** Text of an "error" event: the catalog's for the two known codes, else the server's message. */
export function streamErrorText(code: unknown, message: unknown): string {
  if (code === 'context_length') return i18n.t('common:error.contextLength');
  if (code === 'model_unavailable') return i18n.t('common:error.modelUnavailable');
  return typeof message === 'string' && message ? message : i18n.t('common:state.error');
}

export const chatStore = createChatStore({
  stream: conversationsApi.stream,
  invalidate: (queryKey) => void invalidateAfterChange(queryClient, [...queryKey]),
  notifyError: (text) => notify.error(text),
  errorText,
  // Refused at the server's stream cap: nothing was stored, so the same message can go again.
  canResend: (error) => error instanceof ApiError && error.isServerBusy,
  eventErrorText: streamErrorText,
  now: () => Date.now(),
  answerEnded: (end) => { for (const listener of answerListeners) listener(end); },
});

/** The session of one conversation; the empty session when it has none. */
export function useChatSession(conversationId: string | undefined): ChatSession {
  return useStore(chatStore, (s) => (conversationId ? s.sessions[conversationId] : undefined) ?? EMPTY_SESSION);
}
