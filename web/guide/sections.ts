// The guide's sections in reading order, with the optional blocks each one shows.
import type { LucideIcon } from 'lucide-react';
import { BookMarked, Cpu, FolderOpen, MessagesSquare, Paperclip, ShieldCheck, Sparkles, Users, Warehouse, Wrench } from 'lucide-react';

export interface GuideSection {
  id: string;
  icon: LucideIcon;
  points?: true;
  code?: true;
  note?: true;
}

export const GUIDE_SECTIONS: readonly GuideSection[] = [
  { id: 'what', icon: Warehouse, points: true },
  { id: 'chatting', icon: MessagesSquare, note: true },
  { id: 'skills', icon: Sparkles },
  { id: 'knowledge', icon: BookMarked, code: true },
  { id: 'projects', icon: FolderOpen },
  { id: 'attachments', icon: Paperclip, note: true },
  { id: 'tools', icon: Wrench, points: true, code: true },
  { id: 'roles', icon: Users },
  { id: 'admin', icon: Cpu },
  { id: 'privacy', icon: ShieldCheck, note: true },
];

/** The first section, in guide order, that is in view; the previous one when none is. */
export function firstInView(order: readonly string[], inView: ReadonlySet<string>, previous: string): string {
  return order.find((id) => inView.has(id)) ?? previous;
}
