import { create } from 'zustand';
import { registerReset } from '@/session';

export interface LightboxItem {
  source: string;
  id: string;
  filename: string;
  /** Shared-element key of the thumbnail the image grows from. */
  layoutId: string;
}

interface LightboxStore {
  item: LightboxItem | null;
  open(item: LightboxItem): void;
  close(): void;
}

export const useLightbox = create<LightboxStore>()((set) => ({
  item: null,
  open: (item) => set({ item }),
  close: () => set({ item: null }),
}));

registerReset(() => useLightbox.getState().close());
