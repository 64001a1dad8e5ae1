// The user's own slash commands; a server without them (404) simply has none.
import { useQuery } from '@tanstack/react-query';
import { api, ApiError } from '@/api';
import type { Shortcut } from './slash';

export const shortcutsKey = ['me', 'shortcuts'] as const;

export async function fetchShortcuts(): Promise<Shortcut[]> {
  try {
    const answer = await api.get<{ items?: Shortcut[] } | Shortcut[]>('/me/shortcuts');
    const items = Array.isArray(answer) ? answer : answer?.items;
    return Array.isArray(items) ? items : [];
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return [];
    throw error;
  }
}

export function useShortcuts(): Shortcut[] {
  const { data } = useQuery({ queryKey: shortcutsKey, queryFn: fetchShortcuts, staleTime: 5 * 60_000 });
  return data ?? EMPTY;
}

const EMPTY: Shortcut[] = [];
