import { memo } from 'react';
import type { Message } from '../types';
import { AssistantMessage } from './AssistantMessage';
import { UserMessage } from './UserMessage';
import './message.css';
import '../files/files.css';

export interface MessageViewProps {
  conversationId: string | undefined;
  message: Message;
  /** This is the last assistant message of the thread. */
  isLast: boolean;
  /** The conversation is streaming. */
  streaming: boolean;
  /** This user message is in the editor. */
  editing?: boolean;
  onRegenerate?: () => void;
  onResend?: () => void;
  onEditStart?: (messageId: string) => void;
  onEditCancel?: () => void;
  onEditSubmit?: (messageId: string, content: string) => void;
  /** Skill name for the "Auto" badge, or nothing. */
  skillLabel?: string | null;
  onPinSkill?: (skillId: string) => void;
}

/** One message of the thread; drawn again only when its record or its props change. */
export const MessageView = memo(function MessageView(props: MessageViewProps) {
  const { message } = props;
  if (message.role === 'tool') return null;
  if (message.role === 'user') {
    return (
      <UserMessage conversationId={props.conversationId} message={message} streaming={props.streaming}
        editing={Boolean(props.editing)} onEditStart={props.onEditStart} onEditCancel={props.onEditCancel}
        onEditSubmit={props.onEditSubmit} />
    );
  }
  return (
    <AssistantMessage conversationId={props.conversationId} message={message} isLast={props.isLast}
      streaming={props.streaming} onRegenerate={props.onRegenerate} onResend={props.onResend} skillLabel={props.skillLabel} onPinSkill={props.onPinSkill} />
  );
});
