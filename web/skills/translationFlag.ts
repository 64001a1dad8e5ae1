// Whether built-in skills are shown translated; a plain "true"/"false" text in the persisted
// storage, not a wrapped store state.
import { create } from 'zustand';
import { persistedStorage } from '@/session';

export const TRANSLATE_SKILLS_KEY = 'brivan-translate-builtin-skills';

interface SkillTranslationState {
  enabled: boolean;
  setEnabled(enabled: boolean): void;
}

export const useSkillTranslation = create<SkillTranslationState>()((set) => ({
  enabled: true,
  setEnabled(enabled) {
    set({ enabled });
    void persistedStorage.write(TRANSLATE_SKILLS_KEY, enabled ? 'true' : 'false');
  },
}));

let loaded: Promise<void> | undefined;

/** Reads the stored flag once per run; anything but exactly "true" or "false" is ignored. */
export function loadSkillTranslationFlag(): Promise<void> {
  loaded ??= persistedStorage.read(TRANSLATE_SKILLS_KEY).then(
    (stored) => {
      if (stored === 'true' || stored === 'false') useSkillTranslation.setState({ enabled: stored === 'true' });
    },
    () => undefined,
  );
  return loaded;
}
