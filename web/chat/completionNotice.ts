// When an answer that ended deserves a notification, what it says, and one notification per
// conversation at a time.
import type { AnswerEnd } from './store/createChatStore';

/** Where the user's attention is when an answer ends. */
export interface Attention {
  /** The app's window has the focus and is shown. */
  focused: boolean;
  /** The conversation on screen, or null on any other screen. */
  viewing: string | null;
}

/** Only an answer that ended on its own (complete or failed) away from the user's eyes is worth a notification. */
export function shouldNotify(enabled: boolean, end: AnswerEnd, attention: Attention): boolean {
  if (!enabled || end.aborted) return false;
  return !(attention.focused && attention.viewing === end.conversationId);
}

const BODY_MAX = 160;

/** The error text, or the answer's first line without its Markdown marks, shortened; `fallback` for an empty answer. */
export function noticeBody(end: AnswerEnd, fallback: string): string {
  const first = end.error?.trim()
    || end.content.split('\n').map((l) => l.replace(/^\s*(#{1,6}\s+|>\s*|[-*+]\s+|\d+[.)]\s+)/, '').trim()).find((l) => l !== '')
    || fallback;
  return first.length > BODY_MAX ? `${first.slice(0, BODY_MAX - 1).trimEnd()}…` : first;
}

/** What shows and withdraws notifications: the desktop's notification service or the browser's. */
export interface NoticeSink {
  show(tag: string, title: string, body: string): void;
  withdraw(tag: string): void;
}

/** Keeps at most one notification per conversation: a newer one replaces it, opening the conversation withdraws it. */
export class CompletionNotifier {
  private readonly shown = new Set<string>();

  constructor(private readonly sink: NoticeSink) {}

  /** Shows the notification for `end` when it deserves one; says whether it did. */
  answerEnded(end: AnswerEnd, enabled: boolean, attention: Attention, title: string, fallbackBody: string): boolean {
    if (!shouldNotify(enabled, end, attention)) return false;
    this.shown.add(end.conversationId);
    this.sink.show(end.conversationId, title, noticeBody(end, fallbackBody));
    return true;
  }

  /** The user now looks at `conversationId`: its notification has said what it had to. */
  seen(conversationId: string): void {
    if (!this.shown.delete(conversationId)) return;
    this.sink.withdraw(conversationId);
  }
}
