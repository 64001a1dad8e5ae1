// The project screens' rules that do not depend on drawing: sharing, recents, the composer's choices,
// the instructions editor and the create form.
import type { ConversationSummary, Model, Skill } from '@/chat';
import type { NewProject, Project, ProjectFile } from './types';

export const POLL_MS = 3000;

/** Shared when flagged so or tied to a department (a department alone is enough). */
export function isSharedProject(project: Pick<Project, 'is_shared' | 'department_id'>): boolean {
  return project.is_shared || project.department_id !== null && project.department_id !== undefined;
}

const FINAL = new Set(['ready', 'error', 'skipped']);

/** Final statuses end polling; an unknown status counts as work still under way. */
export function isFinalStatus(status: string): boolean {
  return FINAL.has(status);
}

export function hasPendingFiles(files: readonly Pick<ProjectFile, 'status'>[] | undefined): boolean {
  return (files ?? []).some((f) => !isFinalStatus(f.status));
}

/** The project's conversations, newest first (ISO times compare as text). */
export function projectRecents<T extends Pick<ConversationSummary, 'project_id' | 'updated_at'>>(
  conversations: readonly T[] | undefined, projectId: string,
): T[] {
  return (conversations ?? [])
    .filter((c) => c.project_id === projectId)
    .sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
}

/** A skill already chosen stays; with none, the library's default skill (or still none). */
export function reconcileSkill(chosen: string | null, skills: readonly Pick<Skill, 'id' | 'is_default'>[]): string | null {
  if (chosen !== null) return chosen;
  return skills.find((s) => s.is_default === true)?.id ?? null;
}

/** The model to keep once the list is in: the choice if still listed, else the first healthy, else the first, else none. */
export function reconcileProjectModel(chosen: string | null, models: readonly Pick<Model, 'id' | 'healthy'>[]): string | null {
  if (chosen !== null && models.some((m) => m.id === chosen)) return chosen;
  return (models.find((m) => m.healthy === true) ?? models[0])?.id ?? null;
}

/** Save and Cancel only mean something when the drafts differ beyond surrounding blanks. */
export function instructionsChanged(draft: string, saved: string): boolean {
  return draft.trim() !== saved.trim();
}

export interface CreateForm {
  name: string;
  description: string;
  /** The chosen department; empty for a personal project. */
  departmentId: string;
}

/** The body to send, or null when the name is blank. Only administrators ever send a department. */
export function createProjectBody(form: CreateForm, admin: boolean): NewProject | null {
  const name = form.name.trim();
  if (name === '') return null;
  const body: NewProject = { name };
  const description = form.description.trim();
  if (description !== '') body.description = description;
  if (admin && form.departmentId !== '') body.department_id = form.departmentId;
  return body;
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** Tooltip and accessible label of a file's status dot: status · size, and why it failed or was skipped. */
export function fileStatusText(file: Pick<ProjectFile, 'status' | 'error' | 'skip_reason'>, size: string, t: Translate): string {
  const label = `${t(`status.${file.status}`, { defaultValue: file.status })} · ${size}`;
  const reason = file.status === 'error' ? file.error : file.status === 'skipped' ? file.skip_reason : null;
  return reason ? `${label} — ${reason}` : label;
}
