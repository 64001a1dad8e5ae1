import type { AdminSkill, ConflictMode, SkillBody, SkillImportPreview } from '../api';

export function isBuiltin(skill: Pick<AdminSkill, 'source'>): boolean {
  return skill.source === 'builtin';
}

/** An absent `enabled` counts as available. */
export function isEnabled(skill: Pick<AdminSkill, 'enabled'>): boolean {
  return skill.enabled !== false;
}

export function emptySkillForm(): SkillBody {
  return {
    name: '', description: '', icon: 'Sparkles', system_prompt: '', about: '',
    tool_names: [], kb_ids: [], default_model: null, is_default: false, enabled: true,
  };
}

export function skillForm(skill: AdminSkill): SkillBody {
  return {
    name: skill.name,
    description: skill.description ?? '',
    icon: skill.icon || 'Sparkles',
    system_prompt: skill.system_prompt ?? '',
    about: skill.about ?? '',
    tool_names: [...(skill.tool_names ?? [])],
    kb_ids: [...(skill.kb_ids ?? [])],
    default_model: skill.default_model ?? null,
    is_default: skill.is_default,
    enabled: isEnabled(skill),
  };
}

/** One skill's export is saved under its identifier, or its id when it has none. */
export function skillFileName(skill: Pick<AdminSkill, 'id' | 'slug'>): string {
  return `${skill.slug || skill.id}.md`;
}

/** The selection after the list changed: ids no longer listed drop out, the order stays. */
export function keepListed(selection: readonly string[], skills: readonly Pick<AdminSkill, 'id'>[]): string[] {
  const listed = new Set(skills.map((s) => s.id));
  const kept = selection.filter((id) => listed.has(id));
  return kept.length === selection.length ? (selection as string[]) : kept;
}

/** The header checkbox is checked when the list is not empty and every skill is selected. */
export function allSelected(selection: readonly string[], skills: readonly Pick<AdminSkill, 'id'>[]): boolean {
  return skills.length > 0 && skills.every((s) => selection.includes(s.id));
}

export const CONFLICT_MODES: readonly ConflictMode[] = ['fail', 'suffix', 'overwrite'];

export function hasConflicts(preview: SkillImportPreview | undefined): boolean {
  return (preview?.items ?? []).some((item) => item.conflict !== null && item.conflict !== undefined);
}

/** The fields the library's display rule reads: built-ins may show translated texts. */
export function librarySkill(skill: AdminSkill) {
  return {
    name: skill.name,
    description: skill.description ?? '',
    about: skill.about,
    source: skill.source ?? '',
    builtin_key: skill.builtin_key ?? null,
  };
}
