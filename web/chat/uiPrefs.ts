// Small interface preferences kept across restarts under "brivan-ui".
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persistOptions } from '@/session';

export interface UiPrefsState {
  sidebarCollapsed: boolean;
  lastModel: string | null;
  lastSkillId: string | null;
  settingsOpen: boolean;
  toggleSidebar(): void;
  setSidebarCollapsed(collapsed: boolean): void;
  openSettings(): void;
  closeSettings(): void;
  setLastModel(model: string | null): void;
  setLastSkillId(skillId: string | null): void;
}

type Persisted = Pick<UiPrefsState, 'sidebarCollapsed' | 'lastModel' | 'lastSkillId'>;

export const UI_PREFS_KEY = 'brivan-ui';

export const useUiPrefs = create<UiPrefsState>()(
  persist(
    (set) => ({
      sidebarCollapsed: false,
      lastModel: null,
      lastSkillId: null,
      settingsOpen: false,
      toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
      setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
      openSettings: () => set({ settingsOpen: true }),
      closeSettings: () => set({ settingsOpen: false }),
      setLastModel: (lastModel) => set({ lastModel }),
      setLastSkillId: (lastSkillId) => set({ lastSkillId }),
    }),
    {
      ...persistOptions<UiPrefsState, Persisted>(UI_PREFS_KEY),
      partialize: (s) => ({ sidebarCollapsed: s.sidebarCollapsed, lastModel: s.lastModel, lastSkillId: s.lastSkillId }),
    },
  ),
);

/** What signing in or out forgets: the last choices and the open settings. */
export function resetUiPrefs(): void {
  useUiPrefs.setState({ lastModel: null, lastSkillId: null, settingsOpen: false });
}
