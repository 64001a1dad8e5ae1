// The dialog's sections and the fields its search can find.
export const SECTIONS = ['profile', 'preferences', 'shortcuts', 'appearance', 'notifications', 'language', 'about'] as const;
export type SectionId = (typeof SECTIONS)[number];

export interface SearchableField {
  section: SectionId;
  id: string;
  labelKey: string;
  hintKey: string;
}

export const SEARCHABLE_FIELDS: readonly SearchableField[] = [
  { section: 'profile', id: 'fullName', labelKey: 'profile.fullName', hintKey: 'profile.fullNameHint' },
  { section: 'profile', id: 'callName', labelKey: 'profile.callName', hintKey: 'profile.callNameHint' },
  { section: 'profile', id: 'workDescription', labelKey: 'profile.workDescription', hintKey: 'profile.workDescriptionHint' },
  {
    section: 'preferences', id: 'personalInstructions',
    labelKey: 'preferences.personalInstructions', hintKey: 'preferences.personalInstructionsHint',
  },
  { section: 'shortcuts', id: 'shortcutNew', labelKey: 'shortcuts.newLabel', hintKey: 'shortcuts.newHint' },
  { section: 'shortcuts', id: 'shortcutsList', labelKey: 'shortcuts.listLabel', hintKey: 'shortcuts.listHint' },
  { section: 'appearance', id: 'chatFont', labelKey: 'appearance.chatFont', hintKey: 'appearance.chatFontHint' },
  { section: 'appearance', id: 'reduceMotion', labelKey: 'appearance.motion', hintKey: 'appearance.motionHint' },
  {
    section: 'notifications', id: 'notifyOnCompletion',
    labelKey: 'notifications.notifyOnCompletion', hintKey: 'notifications.notifyOnCompletionHint',
  },
  { section: 'language', id: 'uiLanguage', labelKey: 'language.uiLanguage', hintKey: 'language.uiLanguageHint' },
  { section: 'language', id: 'responseLanguage', labelKey: 'language.responseLanguage', hintKey: 'language.responseLanguageHint' },
  {
    section: 'language', id: 'translateBuiltinSkills',
    labelKey: 'language.translateBuiltinSkills', hintKey: 'language.translateBuiltinSkillsHint',
  },
];

/** Fields whose translated label or hint contains the query (trimmed, any case); none for a blank query. */
export function searchFields(query: string, translate: (key: string) => string): SearchableField[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  return SEARCHABLE_FIELDS.filter(
    (f) => translate(f.labelKey).toLowerCase().includes(q) || translate(f.hintKey).toLowerCase().includes(q),
  );
}

/** How long a field found by the search keeps its ring. */
export const HIGHLIGHT_MS = 2200;
