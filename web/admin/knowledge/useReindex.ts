import { useEffect, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from '@/i18n';
import { notify } from '@/frame/ui';
import { adminApi, adminKeys, invalidateAfter, type ReindexRecord } from '../api';
import { useAdminWrite } from '../kit';

export const REINDEX_POLL_MS = 1500;

/**
 * Starting a reindex and following it until it reports finished. It is followed when it was started
 * here or while the base says "indexing"; only an outcome after a "running" answer is announced, so
 * opening a base whose last reindex ended long ago stays quiet.
 */
export function useReindex(kbId: string, baseStatus: string | undefined) {
  const { t } = useTranslation('admin');
  const client = useQueryClient();
  const [startedHere, setStartedHere] = useState(false);
  const seenRunning = useRef(false);
  const following = startedHere || baseStatus === 'indexing';

  const progress = useQuery({
    queryKey: adminKeys.reindex(kbId),
    queryFn: () => adminApi.reindexProgress(kbId),
    enabled: following,
    refetchInterval: (query) => (query.state.data?.status === 'running' ? REINDEX_POLL_MS : false),
  });
  const record: ReindexRecord | undefined = following ? progress.data : undefined;

  useEffect(() => {
    if (!record) return;
    if (record.status === 'running') {
      seenRunning.current = true;
      return;
    }
    if (!seenRunning.current) return;
    seenRunning.current = false;
    setStartedHere(false);
    if (record.status === 'done') {
      void invalidateAfter(client, 'reindexFinished').then(() => notify.success(t('knowledge.reindex.done')));
    } else {
      notify.error(t('knowledge.reindex.failed'), { description: record.error ?? '' });
    }
  }, [record, client, t]);

  const start = useAdminWrite({
    run: () => adminApi.startReindex(kbId),
    invalidates: () => ['startReindex', kbId],
    success: t('knowledge.toast.reindexStarted'),
    failure: t('knowledge.toast.reindexFailed'),
    onSuccess: () => {
      // The outcome of an earlier reindex must not pass for this one's.
      client.removeQueries({ queryKey: adminKeys.reindex(kbId), exact: true });
      // The server accepted it, so it is running: even a base so small that it is done before the first
      // answer gets its "finished".
      seenRunning.current = true;
      setStartedHere(true);
    },
  });

  const running = record?.status === 'running';
  return { start: () => void start.run(), starting: start.busy, running, record: running ? record : undefined };
}
