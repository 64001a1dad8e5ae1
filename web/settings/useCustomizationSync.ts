import { useEffect } from 'react';
import { useSession } from '@/session';
import { customizationStore } from './customizationStore';

/** Loads the user's customization whenever the session gains a token (sign-in or a restored session). */
export function useCustomizationSync(): void {
  useEffect(() => {
    let previous: string | null = null;
    const follow = (token: string | null, hydrated: boolean) => {
      if (!hydrated) return;
      if (token && token !== previous) void customizationStore.getState().load();
      previous = token;
    };
    const state = useSession.getState();
    follow(state.token, state.hydrated);
    return useSession.subscribe((s) => follow(s.token, s.hydrated));
  }, []);
}
