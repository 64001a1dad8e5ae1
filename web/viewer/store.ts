import { create } from 'zustand';
import { registerReset } from '@/session';
import type { ViewerRef } from './types';

interface ViewerStore {
  /** The item the in-app dialog shows, or null when it is closed. */
  current: ViewerRef | null;
  show(ref: ViewerRef): void;
  close(): void;
}

export const useViewerStore = create<ViewerStore>()((set) => ({
  current: null,
  show: (ref) => set({ current: ref }),
  close: () => set({ current: null }),
}));

// A document one user had open must not stay on screen for the next.
registerReset(() => useViewerStore.getState().close());
