// The signed-in user's profile and preferences: loaded from the server, applied to the page,
// saved optimistically and rolled back when the server refuses.
import { create } from 'zustand';
import { api } from '@/api';
import { currentLanguage } from '@/i18n';
import { registerReset } from '@/session';
import { useSkillTranslation } from '@/skills';
import {
  applyPreferences, DEFAULT_PREFERENCES, DEFAULT_PROFILE, overlay, type Preferences, type Profile,
} from './preferences';
import { saveFailureText } from './saveFailure';

export interface CustomizationState {
  profile: Profile;
  preferences: Preferences;
  /** False until the first load attempt of this session has finished. */
  loaded: boolean;
  load(): Promise<void>;
  setLanguage(language: string): Promise<void>;
  updatePreferences(changes: Partial<Preferences>): Promise<void>;
  updateProfile(changes: Partial<Profile>): Promise<void>;
  setTranslateBuiltinSkills(flag: boolean): void;
}

const PATH = '/me/customization';

// Bumped by every reset, so an answer meant for the previous user's session changes nothing.
let generation = 0;
let loading: Promise<void> | null = null;

export const customizationStore = create<CustomizationState>()((set, get) => {
  /**
   * Applies the change at once, sends it, and puts back what this change altered if the server
   * refuses. A field changed again since (a later save) keeps its newer value: undoing it would
   * throw away a change that may well succeed.
   */
  async function save(body: { preferences?: Partial<Preferences>; profile?: Partial<Profile> }, next: Partial<CustomizationState>) {
    const before = { profile: get().profile, preferences: get().preferences };
    const mine = generation;
    set(next);
    if (next.preferences) void applyPreferences(get().preferences);
    try {
      await api.patch(PATH, body);
    } catch (error) {
      if (mine === generation) {
        const now = get();
        const preferences = undo(now.preferences, before.preferences, next.preferences, body.preferences);
        const profile = undo(now.profile, before.profile, next.profile, body.profile);
        set({ preferences, profile });
        if (preferences !== now.preferences) void applyPreferences(preferences);
      }
      throw new Error(saveFailureText(error));
    }
  }

  return {
    profile: { ...DEFAULT_PROFILE },
    preferences: { ...DEFAULT_PREFERENCES },
    loaded: false,

    load() {
      if (loading) return loading;
      const mine = generation;
      loading = (async () => {
        try {
          const answer = await api.get<{ preferences?: unknown; profile?: unknown }>(PATH);
          if (mine !== generation) return;
          set({
            preferences: overlay(DEFAULT_PREFERENCES, answer?.preferences),
            profile: overlay(DEFAULT_PROFILE, answer?.profile),
            loaded: true,
          });
        } catch {
          if (mine !== generation) return;
          set({ loaded: true });
        } finally {
          if (mine === generation) loading = null;
        }
        await applyPreferences(get().preferences);
      })();
      return loading;
    },

    setLanguage(language) {
      return save({ preferences: { ui_language: language } }, { preferences: { ...get().preferences, ui_language: language } });
    },

    updatePreferences(changes) {
      return save({ preferences: changes }, { preferences: { ...get().preferences, ...changes } });
    },

    updateProfile(changes) {
      return save({ profile: changes }, { profile: { ...get().profile, ...changes } });
    },

    setTranslateBuiltinSkills(flag) {
      // The flag lives with the skills, which read it; it is a device setting, never sent.
      useSkillTranslation.getState().setEnabled(flag);
    },
  };
});

export const useCustomization = customizationStore;

/** `now` with each field of the failed change that still holds its value put back as it was `before`. */
function undo<T extends object>(now: T, before: T, set: T | undefined, changed: Partial<T> | undefined): T {
  if (!set || !changed) return now;
  let result = now;
  for (const field of Object.keys(changed) as Array<keyof T>) {
    if (now[field] === set[field] && now[field] !== before[field]) result = { ...result, [field]: before[field] };
  }
  return result;
}

/**
 * Back to the defaults for the next user, except the interface language in use, which the
 * sign-in screens keep showing.
 */
export function resetCustomization(): void {
  generation += 1;
  loading = null;
  const keep = customizationStore.getState().preferences.ui_language;
  const preferences = { ...DEFAULT_PREFERENCES, ui_language: keep };
  customizationStore.setState({ preferences, profile: { ...DEFAULT_PROFILE }, loaded: false });
  void applyPreferences({ ...preferences, ui_language: currentLanguage() });
}

let registered = false;

/** Called once at start-up, next to the other reset steps. */
export function registerCustomizationReset(): void {
  if (registered) return;
  registered = true;
  registerReset(resetCustomization);
}
