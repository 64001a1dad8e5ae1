import { afterEach, describe, expect, it, vi } from 'vitest';
import { QueryObserver } from '@tanstack/react-query';
import { ApiError, NetworkError, createQueryClient, invalidateAfterChange, retryDelay } from '.';

afterEach(() => {
  vi.useRealTimers();
});

/** Runs one read through a fresh client and records when each attempt happened. */
async function attempts(error: Error): Promise<number[]> {
  vi.useFakeTimers();
  const client = createQueryClient();
  const start = Date.now();
  const times: number[] = [];
  const done = client
    .fetchQuery({
      queryKey: ['probe'],
      queryFn: () => {
        times.push(Date.now() - start);
        throw error;
      },
    })
    .catch((e: unknown) => e);
  await vi.advanceTimersByTimeAsync(10_000);
  expect(await done).toBe(error);
  return times;
}

describe('query cache defaults', () => {
  it.each([
    ['a 4xx ApiError is not retried', new ApiError(404, 'Not found'), [0]],
    ['a 400 ApiError is not retried', new ApiError(400, 'HTTP 400'), [0]],
    ['a 5xx ApiError is retried twice, after 1 s and 2 s more', new ApiError(503, 'busy'), [0, 1000, 3000]],
    ['a network failure is retried twice', new NetworkError(), [0, 1000, 3000]],
  ])('%s', async (_label, error, times) => {
    expect(await attempts(error)).toEqual(times);
  });

  it('caps the retry wait at 30 s', () => {
    expect([0, 1, 2, 5, 10].map(retryDelay)).toEqual([1000, 2000, 4000, 30_000, 30_000]);
  });

  it('serves a read younger than 30 s from the cache', async () => {
    vi.useFakeTimers();
    const client = createQueryClient();
    const queryFn = vi.fn(async () => 'data');
    await client.fetchQuery({ queryKey: ['x'], queryFn });
    await vi.advanceTimersByTimeAsync(29_000);
    await client.fetchQuery({ queryKey: ['x'], queryFn });
    expect(queryFn).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2_000);
    await client.fetchQuery({ queryKey: ['x'], queryFn });
    expect(queryFn).toHaveBeenCalledTimes(2);
  });

  it('never retries a write', async () => {
    const client = createQueryClient();
    const mutationFn = vi.fn(async () => {
      throw new NetworkError();
    });
    const mutation = client.getMutationCache().build(client, { mutationFn });
    await expect(mutation.execute(undefined)).rejects.toBeInstanceOf(NetworkError);
    expect(mutationFn).toHaveBeenCalledTimes(1);
  });
});

describe('invalidateAfterChange', () => {
  /** A server whose answer is the list as it stands when the read arrives; each read is held until released. */
  function heldServer() {
    let rows = ['upload.png'];
    const pending: Array<() => void> = [];
    const queryFn = () => {
      const answer = [...rows];
      return new Promise<string[]>((resolve) => pending.push(() => resolve(answer)));
    };
    return {
      queryFn,
      change: (next: string[]) => { rows = next; },
      releaseAll: () => pending.splice(0).forEach((release) => release()),
      reads: () => pending.length,
    };
  }

  it.each([
    ['a first read begun before the change is read again', false],
    ['a read of data already held is replaced', true],
  ])('%s', async (_, held) => {
    const client = createQueryClient();
    const server = heldServer();
    const key = ['assets', 'c-1'];
    if (held) {
      const first = client.fetchQuery({ queryKey: key, queryFn: server.queryFn });
      server.releaseAll();
      await first;
    }
    // What the screen shows is an observer with a read in flight that predates the change.
    const observer = new QueryObserver(client, { queryKey: key, queryFn: server.queryFn, staleTime: 30_000 });
    const unsubscribe = observer.subscribe(() => {});
    if (held) void observer.refetch();
    expect(server.reads()).toBe(1);

    server.change(['upload.png', 'report.csv']);
    const settled = invalidateAfterChange(client, key);
    while (server.reads() > 0) {
      server.releaseAll();
      await Promise.resolve();
    }
    await settled;
    expect(client.getQueryData(key)).toEqual(['upload.png', 'report.csv']);
    expect(observer.getCurrentResult().isStale).toBe(false);
    unsubscribe();
  });
});
