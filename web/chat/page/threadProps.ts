// What the thread is given by its pane; its rows take the same, so it lives apart from both.
import type { RefObject } from 'react';
import type { Message, Skill } from '../types';

export interface ThreadProps {
  conversationId: string | undefined;
  messages: Message[];
  summary: string | null;
  streaming: boolean;
  /** The conversation fixes its skill: no "Auto" badges. */
  fixedSkill: boolean;
  skills: Skill[];
  editingId: string | null;
  scroller: RefObject<HTMLElement | null>;
  /**
   * The view is about to be taken to an earlier message: following the newest one would pull it
   * straight back down as the rows around that message are drawn.
   */
  onLeaveEnd?(): void;
  onRegenerate(): void;
  onResend(): void;
  onEditStart(id: string): void;
  onEditCancel(): void;
  onEditSubmit(id: string, content: string): void;
  onPinSkill(id: string): void;
}
