import { QueryClient, type QueryKey } from '@tanstack/react-query';
import { ApiError } from './errors';

export const STALE_TIME_MS = 30_000;
const MAX_RETRIES = 2;

/** Reads are retried twice unless the server refused them with a 4xx. */
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (error instanceof ApiError && error.status >= 400 && error.status <= 499) return false;
  return failureCount < MAX_RETRIES;
}

/** 1,000 ms before the first retry, doubling, never above 30,000 ms. */
export function retryDelay(attemptIndex: number): number {
  return Math.min(1_000 * 2 ** attemptIndex, 30_000);
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: STALE_TIME_MS,
        refetchOnWindowFocus: false,
        retry: shouldRetry,
        retryDelay,
      },
      mutations: { retry: false },
    },
  });
}

export const queryClient = createQueryClient();

/**
 * Marks what the server has just changed as stale and refetches what is on screen. A first read
 * still in flight may have begun before the change, and invalidating would reuse it (the query
 * keeps its answer as fresh): it is dropped and read again. A query that already holds data has
 * its in-flight read replaced by the invalidation itself.
 */
export function invalidateAfterChange(client: QueryClient, queryKey: QueryKey): Promise<void> {
  void client.cancelQueries({ queryKey, predicate: (q) => q.state.data === undefined && q.state.fetchStatus === 'fetching' });
  return client.invalidateQueries({ queryKey });
}
