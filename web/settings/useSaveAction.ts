import { useState } from 'react';
import { notify } from '@/frame/ui';

/** Runs a store save, tracking the busy state and reporting the outcome as a notification. */
export function useSaveAction(successText?: string) {
  const [busy, setBusy] = useState(false);
  const run = async (save: () => Promise<void>) => {
    setBusy(true);
    try {
      await save();
      if (successText) notify.success(successText);
    } catch (error) {
      notify.error(error instanceof Error ? error.message : String(error));
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

/** Saves that apply on change report only failures. */
export function reportFailure(promise: Promise<void>): void {
  promise.catch((error: unknown) => notify.error(error instanceof Error ? error.message : String(error)));
}
