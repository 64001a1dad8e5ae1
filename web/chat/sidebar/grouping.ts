// Arranges the conversation list: projects first (by name), their conversations under them,
// the rest grouped by age against the local midnight that starts today.
import type { ConversationSummary, Project } from '../types';

export type AgeGroup = 'today' | 'yesterday' | 'previous7Days' | 'older';

const DAY_MS = 86_400_000;
const AGE_ORDER: AgeGroup[] = ['today', 'yesterday', 'previous7Days', 'older'];

export interface ProjectGroup {
  project: Project;
  conversations: ConversationSummary[];
}

export interface ConversationLayout {
  projects: ProjectGroup[];
  unfiled: { group: AgeGroup; conversations: ConversationSummary[] }[];
}

export function ageGroup(updatedAt: string, todayStart: number): AgeGroup {
  const t = Date.parse(updatedAt);
  if (Number.isNaN(t)) return 'older';
  if (t >= todayStart) return 'today';
  if (t >= todayStart - DAY_MS) return 'yesterday';
  if (t >= todayStart - 7 * DAY_MS) return 'previous7Days';
  return 'older';
}

export function localMidnight(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

const newestFirst = (a: ConversationSummary, b: ConversationSummary) =>
  a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0;

export function layoutConversations(
  conversations: readonly ConversationSummary[],
  projects: readonly Project[],
  now: Date = new Date(),
): ConversationLayout {
  const sortedProjects = [...projects].sort((a, b) => a.name.localeCompare(b.name));
  const byProject = new Map<string, ConversationSummary[]>(sortedProjects.map((p) => [p.id, []]));
  const ages = new Map<AgeGroup, ConversationSummary[]>(AGE_ORDER.map((g) => [g, []]));
  const todayStart = localMidnight(now);

  for (const c of [...conversations].sort(newestFirst)) {
    const filed = c.project_id != null ? byProject.get(c.project_id) : undefined;
    if (filed) filed.push(c);
    else ages.get(ageGroup(c.updated_at, todayStart))!.push(c);
  }

  return {
    projects: sortedProjects.map((project) => ({ project, conversations: byProject.get(project.id)! })),
    unfiled: AGE_ORDER.filter((g) => ages.get(g)!.length > 0).map((group) => ({ group, conversations: ages.get(group)! })),
  };
}
