import { useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { isAbort } from '@/api';
import { notify } from '@/frame/ui';
import { notifyFailure } from './notifyFailure';
import { invalidateAfter, type AdminWrite } from '../api';

export interface AdminWriteOptions<A, R> {
  run: (args: A) => Promise<R>;
  /** The keys this write makes stale, and the record id they need. */
  invalidates?: AdminWrite | ((args: A, result: R) => [AdminWrite, string?]);
  /** The success notification; null shows none. */
  success?: string | ((result: R, args: A) => string | null) | null;
  /** Title of the error notification; the error text is its description. */
  failure: string | ((error: unknown, args: A) => string);
  onSuccess?: (result: R, args: A) => void;
  /** Called after the error notification, with what the write failed with. */
  onFailure?: (error: unknown, args: A) => void;
}

/**
 * One console write: send, await the invalidation of what it changed, notify, then
 * let the page close its sheet. A failure notifies and leaves the input alone.
 */
export function useAdminWrite<A = void, R = unknown>(options: AdminWriteOptions<A, R>) {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const latest = useRef(options);
  latest.current = options;

  const run = async (args: A): Promise<boolean> => {
    // A second press while the first write runs must not send it twice.
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    const o = latest.current;
    try {
      let result: R;
      try {
        result = await o.run(args);
      } catch (error) {
        if (!isAbort(error)) {
          notifyFailure(typeof o.failure === 'function' ? o.failure(error, args) : o.failure, error);
          o.onFailure?.(error, args);
        }
        return false;
      }
      if (o.invalidates) {
        const [write, id] = typeof o.invalidates === 'function' ? o.invalidates(args, result) : [o.invalidates];
        await invalidateAfter(client, write, id);
      }
      const message = typeof o.success === 'function' ? o.success(result, args) : o.success;
      if (message) notify.success(message);
      o.onSuccess?.(result, args);
      return true;
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return { run, busy };
}
