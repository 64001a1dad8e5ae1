// Cost of one streamed delta — store event plus splitter update plus zone split — at several
// answer lengths. Each iteration applies DELTAS deltas to an answer that starts at the given size.
import { bench, describe } from 'vitest';
import { createChatStore } from '@/chat/store/createChatStore';
import { advanceSplitter, freshSplitter, splitZones } from '@/chat/splitter';
import type { ChatEvent, Message } from '@/chat/types';

const DELTAS = 50;
const DELTA = 'tokens arrive here ';

function answerOf(size: number): string {
  const para = 'Streaming answers grow by small deltas; each paragraph ends with a blank line.\n';
  let text = '';
  for (let i = 0; text.length < size; i += 1) text += i % 4 === 3 ? '\n' : para;
  return text.slice(0, size);
}

function fixture(size: number) {
  let emit!: (event: ChatEvent) => void;
  const store = createChatStore({
    stream: (_body, onEvent) => {
      emit = onEvent;
      return new Promise<void>(() => {});
    },
    invalidate: () => {},
    notifyError: () => {},
    errorText: () => '',
    eventErrorText: () => '',
    now: () => 0,
  });
  // A thread of twenty earlier turns, as a real conversation has.
  const history: Message[] = [];
  for (let i = 0; i < 20; i += 1) {
    const base = { created_at: '', attachments: [], tool_calls: [], sources: [], usage: null };
    history.push({ ...base, id: `u${i}`, role: 'user', content: 'question' });
    history.push({ ...base, id: `a${i}`, role: 'assistant', content: answerOf(2000) });
  }
  store.getState().hydrate('c', history);
  store.getState().send({ conversationId: 'c', content: 'go' });
  const start = store.getState().sessions.c;
  const content = answerOf(size);
  const messages = start.messages.slice();
  messages[messages.length - 1] = { ...messages[messages.length - 1], content };
  const seeded = { ...start, messages };
  const splitter = advanceSplitter(freshSplitter(), content);
  const event: ChatEvent = { type: 'text_delta', data: { delta: DELTA } };

  return () => {
    store.setState({ sessions: { c: seeded } });
    let state = splitter;
    for (let i = 0; i < DELTAS; i += 1) {
      emit(event);
      const msgs = store.getState().sessions.c.messages;
      const answer = msgs[msgs.length - 1];
      state = advanceSplitter(state, answer.content);
      splitZones(state, answer.content, true);
    }
  };
}

// Baseline: appending to a JS string and reading it once. The engine copies a concatenated
// string into one piece on its first read, so this part grows with the length whatever the code.
function baseline(size: number) {
  const content = answerOf(size);
  return () => {
    let text = content;
    for (let i = 0; i < DELTAS; i += 1) {
      text += DELTA;
      text.charCodeAt(text.length - 1);
    }
  };
}

describe(`${DELTAS} appends and one read of the text (engine baseline)`, () => {
  for (const kb of [1, 10, 100]) bench(`answer of ${kb} KB`, baseline(kb * 1024), { time: 1000 });
});

describe(`${DELTAS} deltas applied to a streaming answer`, () => {
  for (const kb of [1, 10, 100]) {
    const run = fixture(kb * 1024);
    bench(`answer of ${kb} KB`, run, { time: 1500 });
  }
});
