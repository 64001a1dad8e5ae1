// "Show in the conversation": a request to bring one message into view, answered by the thread,
// which first draws the message (older messages of a long thread are drawn later) or opens the
// compacted part that holds it.
import { create } from 'zustand';

interface RevealRequest {
  /** The message to show; `seq` makes a repeated request for the same message a new one. */
  request: { messageId: string; seq: number } | null;
  reveal(messageId: string): void;
  done(): void;
}

export const useRevealRequest = create<RevealRequest>()((set, get) => ({
  request: null,
  reveal: (messageId) => set({ request: { messageId, seq: (get().request?.seq ?? 0) + 1 } }),
  done: () => set({ request: null }),
}));
