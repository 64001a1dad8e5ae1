import { useState } from 'react';
import { FolderSync, Plus, Radar, RefreshCw, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, IconButton } from '@/frame/ui';
import { formatAge } from '@/frame/formatAge';
import { AdminPage, AdminTable, ConfirmDialog, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, useConnectors, useKbList, type Connector } from '../api';
import { uncPath } from './connectorForm';
import { ConnectorSheet, type ConnectorTarget } from './ConnectorSheet';
import { RunStatusBadge } from './StatusBadge';
import { useConnectorActions } from './useConnectorActions';

/** File shares crawled into knowledge bases: list, last runs, test, sync, and the sheet that edits one. */
export function ConnectorsPage() {
  const { t } = useTranslation('admin');
  const connectors = useConnectors();
  const kbs = useKbList();
  const actions = useConnectorActions();
  const [sheet, setSheet] = useState<ConnectorTarget | null>(null);
  const [deleting, setDeleting] = useState<Connector | null>(null);
  const list = connectors.data ?? [];
  const bases = kbs.data ?? [];

  const open = (id: string | null) => {
    actions.forget();
    setSheet({ id, serial: Date.now() + Math.random() });
  };

  const remove = useAdminWrite<Connector>({
    run: (c) => adminApi.deleteConnector(c.id),
    invalidates: 'connector',
    success: t('connectors.toast.deleted'),
    failure: t('connectors.toast.deleteFailed'),
    onSuccess: (_, c) => {
      setDeleting(null);
      setSheet((s) => (s && s.id === c.id ? null : s));
    },
  });

  const kbName = (id: string) => bases.find((k) => k.id === id)?.name ?? id;
  const newAction = <Button variant="primary" icon={<Plus size={14} />} onClick={() => open(null)}>{t('connectors.new')}</Button>;

  const columns: AdminColumn<Connector>[] = [
    {
      key: 'name',
      header: t('connectors.col.name'),
      render: (c) => (
        <span className="admin-cell-name">
          <strong>{c.name}</strong>
          {!c.enabled && <Badge>{t('connectors.disabled')}</Badge>}
        </span>
      ),
    },
    {
      key: 'source',
      header: t('connectors.col.source'),
      mono: true,
      render: (c) => <span className="admin-truncate" title={uncPath(c)}>{uncPath(c)}</span>,
    },
    { key: 'kb', header: t('connectors.col.knowledge'), render: (c) => kbName(c.kb_id) },
    {
      key: 'schedule',
      header: t('connectors.col.schedule'),
      render: (c) => (c.schedule_minutes === 0 ? t('connectors.scheduleManual') : t('connectors.scheduleEvery', { count: c.schedule_minutes })),
    },
    {
      key: 'last',
      header: t('connectors.col.lastRun'),
      render: (c) => (c.last_run_at ? formatAge(c.last_run_at) : t('common.never')),
    },
    {
      key: 'status',
      header: t('connectors.col.status'),
      render: (c) => (
        <span className="admin-status-cell">
          <RunStatusBadge status={c.last_status} />
          {c.last_error && <span className="admin-text-danger admin-truncate" title={c.last_error}>{c.last_error}</span>}
        </span>
      ),
    },
    {
      key: 'actions',
      header: <span className="ui-visually-hidden">{t('connectors.actions')}</span>,
      render: (c) => (
        <span className="admin-row-actions">
          <Button size="sm" variant="ghost" icon={<Radar size={14} />} loading={actions.testing(c.id)}
            aria-label={t('connectors.testRow', { name: c.name })} onClick={() => void actions.test(c)}>
            {t('connectors.test')}
          </Button>
          <Button size="sm" variant="ghost" icon={<RefreshCw size={14} />} loading={actions.syncing(c.id)}
            aria-label={t('connectors.syncRow', { name: c.name })} onClick={() => void actions.sync(c)}>
            {t('connectors.sync')}
          </Button>
          <IconButton size="sm" variant="danger" label={t('connectors.delete', { name: c.name })} icon={<Trash2 size={14} />}
            onClick={() => setDeleting(c)} />
        </span>
      ),
    },
  ];

  return (
    <AdminPage title={t('connectors.title')} description={t('connectors.description')} actions={newAction}
      loading={connectors.isPending}>
      {list.length === 0 ? (
        <EmptyState card icon={<FolderSync />} title={t('connectors.empty.title')} description={t('connectors.empty.description')}
          action={newAction} />
      ) : (
        <AdminTable caption={t('connectors.caption')} columns={columns} rows={list} rowKey={(c) => c.id}
          onRowClick={(c) => open(c.id)} />
      )}
      <ConnectorSheet target={sheet} connectors={list} bases={bases} actions={actions}
        onClose={() => setSheet(null)} onDelete={setDeleting} />
      <ConfirmDialog
        open={deleting !== null}
        title={t('connectors.confirmDelete.title', { name: deleting?.name ?? '' })}
        description={t('connectors.confirmDelete.description')}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
    </AdminPage>
  );
}
