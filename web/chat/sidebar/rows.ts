// The conversation list as one flat run of rows, so it can be windowed at any length.
import type { ConversationSummary, Project } from '../types';
import type { AgeGroup, ConversationLayout } from './grouping';

export type SidebarRow =
  | { kind: 'heading'; key: string; group: AgeGroup | 'projects' }
  | { kind: 'project'; key: string; project: Project; count: number; open: boolean }
  | { kind: 'conversation'; key: string; conversation: ConversationSummary; nested: boolean };

export const ROW_HEIGHT = { heading: 30, project: 32, conversation: 32 } as const;

export function flattenLayout(layout: ConversationLayout, folded: Readonly<Record<string, true>>): SidebarRow[] {
  const rows: SidebarRow[] = [];
  if (layout.projects.length > 0) {
    rows.push({ kind: 'heading', key: 'h:projects', group: 'projects' });
    for (const { project, conversations } of layout.projects) {
      const open = !folded[project.id];
      rows.push({ kind: 'project', key: `p:${project.id}`, project, count: conversations.length, open });
      if (open) for (const c of conversations) rows.push({ kind: 'conversation', key: `c:${c.id}`, conversation: c, nested: true });
    }
  }
  for (const { group, conversations } of layout.unfiled) {
    rows.push({ kind: 'heading', key: `h:${group}`, group });
    for (const c of conversations) rows.push({ kind: 'conversation', key: `c:${c.id}`, conversation: c, nested: false });
  }
  return rows;
}
