// Which projects of the sidebar have their conversations hidden; kept across restarts.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persistOptions } from '@/session';

interface FoldingState {
  folded: Record<string, true>;
  toggleProject(projectId: string): void;
  clear(): void;
}

export const SIDEBAR_FOLDING_KEY = 'brivan-sidebar-projects';

export const useSidebarFolding = create<FoldingState>()(
  persist(
    (set) => ({
      folded: {},
      toggleProject: (id) =>
        set((s) => {
          const folded = { ...s.folded };
          if (folded[id]) delete folded[id];
          else folded[id] = true;
          return { folded };
        }),
      clear: () => set({ folded: {} }),
    }),
    { ...persistOptions<FoldingState, { folded: Record<string, true> }>(SIDEBAR_FOLDING_KEY), partialize: (s) => ({ folded: s.folded }) },
  ),
);
