import type { AttachmentRef, Message } from '../types';

let serial = 0;

// Random part plus a run-wide serial: unique for the application's lifetime even within one millisecond.
function keySuffix(): string {
  serial += 1;
  return `${Math.random().toString(36).slice(2, 10)}${serial.toString(36)}`;
}

export function newUserMessage(content: string, attachments: AttachmentRef[], now = Date.now()): Message {
  return {
    id: `local-user-${now}`,
    client_key: `user-${now}-${keySuffix()}`,
    role: 'user',
    content,
    attachments,
    tool_calls: [],
    sources: [],
    created_at: new Date(now).toISOString(),
    usage: null,
  };
}

export function newAnswerPlaceholder(now = Date.now()): Message {
  return {
    id: `local-assistant-${now}`,
    client_key: `assistant-${now}-${keySuffix()}`,
    role: 'assistant',
    content: '',
    attachments: [],
    tool_calls: [],
    sources: [],
    created_at: new Date(now).toISOString(),
    usage: null,
    pending: true,
  };
}

/** Server messages as the thread shows them: no "tool" messages, endpoint name taken from usage when absent. */
export function displayedMessages(messages: readonly Message[]): Message[] {
  const out: Message[] = [];
  for (const m of messages) {
    if (m.role === 'tool') continue;
    const fromUsage = m.usage?.endpoint_name;
    out.push(!m.endpoint_name && fromUsage ? { ...m, endpoint_name: fromUsage } : m);
  }
  return out;
}
