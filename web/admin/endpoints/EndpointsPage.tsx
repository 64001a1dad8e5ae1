import { useState } from 'react';
import { Pencil, Plus, Radar, Server, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, IconButton } from '@/frame/ui';
import { formatAge } from '@/frame/formatAge';
import { AdminPage, AdminTable, ConfirmDialog, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, useEndpoints, type Endpoint } from '../api';
import { HealthDot } from './badges';
import { EndpointSheet, type SheetTarget } from './EndpointSheet';
import { hasOverrides } from './endpointForm';
import { TEXT } from './texts';

/** Inference endpoints: list, health, probing, and the sheet that edits one. */
export function EndpointsPage() {
  const { t } = useTranslation('admin');
  const endpoints = useEndpoints();
  const list = endpoints.data ?? [];
  const [sheet, setSheet] = useState<SheetTarget | null>(null);
  const [deleting, setDeleting] = useState<Endpoint | null>(null);

  const remove = useAdminWrite<Endpoint>({
    run: (endpoint) => adminApi.deleteEndpoint(endpoint.id),
    invalidates: 'endpoint',
    success: TEXT.toast.deleted,
    failure: TEXT.toast.deleteFailed,
    onSuccess: (_, endpoint) => {
      setDeleting(null);
      setSheet((open) => (open && open.id === endpoint.id ? null : open));
    },
  });

  // Every opening gets a new serial, so the sheet rebuilds its form and forgets old probes.
  const open = (target: Omit<SheetTarget, 'serial'>) => setSheet({ ...target, serial: Date.now() + Math.random() });

  const newAction = (
    <Button variant="primary" icon={<Plus size={14} />} onClick={() => open({ id: null, probe: false })}>{TEXT.newEndpoint}</Button>
  );

  const columns: AdminColumn<Endpoint>[] = [
    {
      key: 'name',
      header: TEXT.col.name,
      render: (e) => (
        <span className="admin-cell-name">
          <HealthDot healthy={e.healthy} />
          <strong>{e.name}</strong>
          {hasOverrides(e.request_overrides) && <Badge tone="accent">{TEXT.overridesBadge}</Badge>}
        </span>
      ),
    },
    { key: 'url', header: TEXT.col.baseUrl, mono: true, render: (e) => <span className="admin-truncate" title={e.base_url}>{e.base_url}</span> },
    { key: 'models', header: TEXT.col.models, align: 'end', render: (e) => (e.models ?? []).length },
    { key: 'weight', header: TEXT.col.weight, align: 'end', render: (e) => e.weight },
    {
      key: 'enabled',
      header: TEXT.col.enabled,
      render: (e) => (e.enabled ? <Badge tone="success">{TEXT.enabledBadge}</Badge> : <Badge>{TEXT.disabledBadge}</Badge>),
    },
    { key: 'key', header: TEXT.col.key, render: (e) => (e.api_key_set ? TEXT.keySet : TEXT.none) },
    { key: 'checked', header: TEXT.col.checked, render: (e) => (e.last_checked_at ? formatAge(e.last_checked_at) : TEXT.never) },
    {
      key: 'actions',
      header: <span className="ui-visually-hidden">{TEXT.col.actions}</span>,
      render: (e) => (
        <span className="admin-row-actions">
          <IconButton size="sm" label={TEXT.probeRow + e.name} icon={<Radar size={14} />} onClick={() => open({ id: e.id, probe: true })} />
          <IconButton size="sm" label={TEXT.editRow + e.name} icon={<Pencil size={14} />} onClick={() => open({ id: e.id, probe: false })} />
          <IconButton size="sm" variant="danger" label={TEXT.deleteRow + e.name} icon={<Trash2 size={14} />} onClick={() => setDeleting(e)} />
        </span>
      ),
    },
  ];

  return (
    <AdminPage
      title={TEXT.title}
      description={<>{TEXT.description}{t('endpoints.probeHint')}</>}
      actions={newAction}
      loading={endpoints.isPending}
    >
      {list.length === 0 ? (
        <EmptyState card icon={<Server />} title={TEXT.emptyTitle} description={TEXT.emptyDescription} action={newAction} />
      ) : (
        <AdminTable caption={TEXT.caption} columns={columns} rows={list} rowKey={(e) => e.id}
          onRowClick={(e) => open({ id: e.id, probe: false })} />
      )}
      <EndpointSheet
        target={sheet}
        endpoints={list}
        onClose={() => setSheet(null)}
        onDelete={(endpoint) => setDeleting(endpoint)}
      />
      <ConfirmDialog
        open={deleting !== null}
        title={TEXT.confirmDelete(deleting?.name)}
        description={TEXT.confirmDescription}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
    </AdminPage>
  );
}
