import { useQuery } from '@tanstack/react-query';
import { api } from '@/api';
import { useSession } from '@/session';
import { FALLBACK_PROVIDERS, PROVIDERS_FRESH_MS, normaliseProviders, type Providers } from './rules';

export const PROVIDERS_KEY = ['auth', 'providers'] as const;

/**
 * The sign-in methods the server offers; password sign-in alone when they cannot be read.
 * Cached per server address, so another server's providers never show after "Change server".
 */
export function useProviders(): { providers: Providers; loading: boolean } {
  const url = useSession((s) => s.url);
  const query = useQuery({
    queryKey: [...PROVIDERS_KEY, url],
    queryFn: async ({ signal }) =>
      normaliseProviders(await api.get('/auth/providers', { auth: false, logoutOn401: false, signal })),
    staleTime: PROVIDERS_FRESH_MS,
    retry: false,
  });
  return { providers: query.data ?? FALLBACK_PROVIDERS, loading: query.isPending };
}
