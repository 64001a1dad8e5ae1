import { useQuery } from '@tanstack/react-query';
import { api } from '@/api';
import { FALLBACK_PROVIDERS, PROVIDERS_FRESH_MS, normaliseProviders, type Providers } from './rules';

export const PROVIDERS_KEY = ['auth', 'providers'] as const;

/** The sign-in methods the server offers; password sign-in alone when they cannot be read. */
export function useProviders(): { providers: Providers; loading: boolean } {
  const query = useQuery({
    queryKey: PROVIDERS_KEY,
    queryFn: async ({ signal }) =>
      normaliseProviders(await api.get('/auth/providers', { auth: false, logoutOn401: false, signal })),
    staleTime: PROVIDERS_FRESH_MS,
    retry: false,
  });
  return { providers: query.data ?? FALLBACK_PROVIDERS, loading: query.isPending };
}
