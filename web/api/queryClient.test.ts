import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, NetworkError, createQueryClient, retryDelay } from '.';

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
