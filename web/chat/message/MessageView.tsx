import { memo } from 'react';
import type { Message } from '../types';
import { Markdown } from '../markdown';

export interface MessageViewProps {
  conversationId: string | undefined;
  message: Message;
  /** This is the last assistant message of the thread. */
  isLast: boolean;
  /** The conversation is streaming. */
  streaming: boolean;
  editing?: boolean;
  onRegenerate?: () => void;
  onEditStart?: (messageId: string) => void;
  onEditCancel?: () => void;
  onEditSubmit?: (messageId: string, content: string) => void;
  /** Skill name for the "Auto" badge, or nothing. */
  skillLabel?: string | null;
  onPinSkill?: (skillId: string) => void;
}

export const MessageView = memo(function MessageView({ message }: MessageViewProps) {
  if (message.role === 'tool') return null;
  if (message.role === 'user') {
    return <div data-message-id={message.id} style={{ whiteSpace: 'pre-wrap', textAlign: 'right' }}>{message.content}</div>;
  }
  return (
    <div data-message-id={message.id}>
      <Markdown>{message.content}</Markdown>
    </div>
  );
});
