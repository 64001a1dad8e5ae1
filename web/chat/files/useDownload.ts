import { useCallback, useRef, useState } from 'react';
import { errorText, saveFile } from '@/api';
import { notify } from '@/frame/ui';

/**
 * One download at a time for a button (or a list of them): busy from the click until the save
 * finishes or fails; a second click meanwhile does nothing. Failures show `failTitle`.
 */
export function useDownload(failTitle: string) {
  const [busyKey, setBusyKey] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(async (key: string, fetchBytes: () => Promise<Blob>, name: string) => {
    if (running.current) return;
    running.current = true;
    setBusyKey(key);
    try {
      await saveFile(await fetchBytes(), name);
    } catch (error) {
      notify.error(failTitle, { description: errorText(error) });
    } finally {
      running.current = false;
      setBusyKey(null);
    }
  }, [failTitle]);
  return { busyKey, busy: busyKey !== null, run };
}
