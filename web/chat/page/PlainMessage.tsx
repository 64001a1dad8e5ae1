import type { Message } from '../types';

const LINE_PX = 23.25;
const ANSWER_CHARS_PER_LINE = 96;
const BUBBLE_CHARS_PER_LINE = 72;
const BUBBLE_PADDING_PX = 22;

/**
 * About how tall a plain message is, before the browser has laid it out: chunks of plain rows far
 * from the view are skipped by layout (threadChunks.ts), and this stands in for their height meanwhile.
 */
export function plainHeight(message: Message): number {
  const user = message.role === 'user';
  const perLine = user ? BUBBLE_CHARS_PER_LINE : ANSWER_CHARS_PER_LINE;
  let lines = 0;
  for (const line of message.content.split('\n')) lines += Math.max(1, Math.ceil(line.length / perLine));
  return Math.round(lines * LINE_PX + (user ? BUBBLE_PADDING_PX : 0));
}

/**
 * A message as its plain text, standing in for the full drawing until the reader comes near it:
 * the same place and font as the finished message, so the thread hardly moves when it is swapped,
 * and the words are on the page for the browser's find in page.
 */
export function PlainMessage({ message }: { message: Message }) {
  if (message.role === 'user') {
    return (
      <div className="cm-user" data-message-id={message.id}>
        <div className="cm-bubble">{message.content}</div>
      </div>
    );
  }
  return (
    <div className="cm-assistant" data-message-id={message.id}>
      <div className="cm-text cm-text--plain">{message.content}</div>
    </div>
  );
}
