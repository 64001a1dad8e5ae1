import { useEffect, useRef } from 'react';
import { matchPath, useLocation, useNavigate } from 'react-router';
import { queryClient } from '@/api';
import { isDesktop, sendNotification, subscribe, withdrawNotification } from '@/bridge';
import { chatKeys, CompletionNotifier, conversationsApi, onAnswerEnded, type NoticeSink } from '@/chat';
import { i18n } from '@/i18n';
import { useCustomization } from '@/settings';

const OPEN_EVENT = 'brivan://open-conversation';

const desktopSink: NoticeSink = {
  show: (tag, title, body) => void sendNotification(tag, title, body).catch(() => undefined),
  withdraw: (tag) => void withdrawNotification(tag).catch(() => undefined),
};

/** The browser's notifications, one per conversation; nothing shows unless the user allowed them. */
function browserSink(open: (conversationId: string) => void): NoticeSink {
  const live = new Map<string, Notification>();
  return {
    show(tag, title, body) {
      if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
      live.get(tag)?.close();
      const n = new Notification(title, { body, tag, icon: '/icon-192.png' });
      n.onclick = () => { window.focus(); open(tag); n.close(); };
      n.onclose = () => { if (live.get(tag) === n) live.delete(tag); };
      live.set(tag, n);
    },
    withdraw(tag) {
      live.get(tag)?.close();
      live.delete(tag);
    },
  };
}

async function conversationTitle(id: string): Promise<string> {
  const list = await queryClient.fetchQuery({ queryKey: chatKeys.conversations, queryFn: conversationsApi.listConversations })
    .catch(() => undefined);
  return list?.items.find((c) => c.id === id)?.title?.trim() || i18n.t('sidebar:conversation.untitled');
}

const windowFocused = () => document.visibilityState === 'visible' && document.hasFocus();

/**
 * Tells the user, with a notification of the desktop or the browser, that an answer is ready when
 * they were not looking at it; activating the notification opens its conversation.
 */
export function CompletionNotices() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const viewing = matchPath('/chat/:id', pathname)?.params.id ?? null;
  const viewingRef = useRef(viewing);
  viewingRef.current = viewing;
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  const notifierRef = useRef<CompletionNotifier | null>(null);
  notifierRef.current ??= new CompletionNotifier(isDesktop() ? desktopSink : browserSink(
    (id) => navigateRef.current(`/chat/${encodeURIComponent(id)}`),
  ));
  const notifier = notifierRef.current;

  useEffect(() => onAnswerEnded((end) => {
    // Where the user was as the answer ended, not when its title has arrived.
    const attention = { focused: windowFocused(), viewing: viewingRef.current };
    const enabled = useCustomization.getState().preferences.notify_on_completion;
    if (!enabled || end.aborted) return;
    void conversationTitle(end.conversationId).then((title) =>
      notifier.answerEnded(end, enabled, attention, title, i18n.t('chat:notice.ready')));
  }), [notifier]);

  useEffect(() => {
    if (!isDesktop()) return undefined;
    return subscribe<{ conversation_id?: unknown }>(OPEN_EVENT, ({ payload }) => {
      const id = payload?.conversation_id;
      if (typeof id === 'string' && id) navigateRef.current(`/chat/${encodeURIComponent(id)}`);
    });
  }, []);

  // A notification has done its work once its conversation is in front of the user.
  useEffect(() => {
    const check = () => { if (viewingRef.current && windowFocused()) notifier.seen(viewingRef.current); };
    check();
    window.addEventListener('focus', check);
    return () => window.removeEventListener('focus', check);
  }, [notifier, viewing]);

  return null;
}
