import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from '@/i18n';
import { notify } from '@/frame/ui';
import { ApiError, isAbort } from '@/api';
import { notifyFailure } from '../kit';
import { adminApi, invalidateAfter, type Connector, type ConnectorTestResult } from '../api';

/** A test answer held for the connector it belongs to. */
export interface HeldTest { connectorId: string; result: ConnectorTestResult }

/**
 * "Test" and "Sync now" of the page and the sheet. Each is busy per connector and per
 * operation, so one connector's sync never disables another's.
 */
export function useConnectorActions() {
  const { t } = useTranslation('admin');
  const client = useQueryClient();
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [held, setHeld] = useState<HeldTest | null>(null);

  const mark = (key: string, on: boolean) =>
    setBusy((b) => {
      const next = new Set(b);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  const test = async (c: Connector) => {
    const key = `test:${c.id}`;
    if (busy.has(key)) return;
    mark(key, true);
    try {
      const result = await adminApi.testConnector(c.id);
      setHeld({ connectorId: c.id, result });
      if (result.ok) {
        const first = result.entries.slice(0, 5).join(', ');
        notify.success(t('connectors.testOk'),
          first ? { description: `${t('connectors.testEntries')}: ${first}` } : undefined);
      } else {
        notify.error(t('connectors.testFailed'), { description: result.error ?? '' });
      }
    } catch (error) {
      if (!isAbort(error)) notifyFailure(t('connectors.testFailed'), error);
    } finally {
      mark(key, false);
    }
  };

  const sync = async (c: Connector) => {
    const key = `sync:${c.id}`;
    if (busy.has(key)) return;
    mark(key, true);
    try {
      await adminApi.syncConnector(c.id);
      await invalidateAfter(client, 'syncConnector', c.id);
      notify.success(t('connectors.syncStarted'));
    } catch (error) {
      if (isAbort(error)) return;
      if (error instanceof ApiError && error.status === 409) notify.error(t('connectors.syncBusy'));
      else notifyFailure(t('connectors.syncFailed'), error);
    } finally {
      mark(key, false);
    }
  };

  return {
    test,
    sync,
    testing: (id: string) => busy.has(`test:${id}`),
    syncing: (id: string) => busy.has(`sync:${id}`),
    held,
    forget: () => setHeld(null),
  };
}
