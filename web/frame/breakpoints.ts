import { useCallback, useSyncExternalStore } from 'react';

export const NARROW_QUERY = '(max-width: 767px)';
export const TOUCH_QUERY = '(hover: none) and (pointer: coarse)';

function mediaList(query: string): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
}

/** Follows a media query, re-rendering whenever it starts or stops matching. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback((notify: () => void) => {
    const list = mediaList(query);
    list?.addEventListener('change', notify);
    return () => list?.removeEventListener('change', notify);
  }, [query]);
  return useSyncExternalStore(subscribe, () => mediaList(query)?.matches ?? false, () => false);
}

export const useNarrow = () => useMediaQuery(NARROW_QUERY);
export const useTouch = () => useMediaQuery(TOUCH_QUERY);
