import { useEffect } from 'react';
import { create } from 'zustand';
import { useMediaQuery } from '../breakpoints';

interface MotionPreference {
  /** The user's own `reduce_motion` preference (loaded with the user's settings). */
  userReduceMotion: boolean;
  setUserReduceMotion: (on: boolean) => void;
  /** The desktop's own setting, reported by the desktop shell (false elsewhere). */
  systemReduceMotion: boolean;
  setSystemReduceMotion: (on: boolean) => void;
}

export const useMotionPreference = create<MotionPreference>((set) => ({
  userReduceMotion: false,
  setUserReduceMotion: (on) => set({ userReduceMotion: on }),
  systemReduceMotion: false,
  setSystemReduceMotion: (on) => set({ systemReduceMotion: on }),
}));

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

/** True when the system or the user asks for reduced motion. */
export function useReducedMotion(): boolean {
  const system = useMediaQuery(REDUCED_MOTION_QUERY);
  const user = useMotionPreference((s) => s.userReduceMotion || s.systemReduceMotion);
  return system || user;
}

/** Mirrors the user's (or the desktop's) preference onto the root element, where the stylesheet stills CSS motion. */
export function useReduceMotionAttribute(): void {
  const user = useMotionPreference((s) => s.userReduceMotion || s.systemReduceMotion);
  useEffect(() => {
    const root = document.documentElement;
    if (user) root.setAttribute('data-reduce-motion', 'true');
    else root.removeAttribute('data-reduce-motion');
  }, [user]);
}
