import { useEffect } from 'react';
import { useQuery } from '@tanstack/react-query';
import { api } from '@/api';
import { useSession, type User } from '@/session';

export const ME_KEY = ['me'] as const;
export const ME_REFRESH_MS = 5 * 60_000;

/** Keeps the signed-in user's record fresh: asked on opening the frame and every five minutes. */
export function useMe(): void {
  const { data } = useQuery({
    queryKey: ME_KEY,
    queryFn: ({ signal }) => api.get<User>('/auth/me', { signal }),
    staleTime: ME_REFRESH_MS,
    refetchInterval: ME_REFRESH_MS,
  });
  useEffect(() => {
    if (data && typeof data === 'object') useSession.getState().setUser(data);
  }, [data]);
}
