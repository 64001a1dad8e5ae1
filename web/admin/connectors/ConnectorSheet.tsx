import { useEffect, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Radar } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, Select, Spinner, Switch, TextArea, TextField } from '@/frame/ui';
import { formatAge } from '@/frame/formatAge';
import type { KnowledgeBase } from '@/knowledge';
import { AdminTable, EditSheet, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, adminKeys, type Connector, type ConnectorRun } from '../api';
import { connectorBody, connectorForm, isValidConnector, type ConnectorForm } from './connectorForm';
import { RunStatusBadge } from './StatusBadge';
import type { useConnectorActions } from './useConnectorActions';

/** Which connector the sheet shows (null id: a new one); a new serial rebuilds the form. */
export interface ConnectorTarget { id: string | null; serial: number }

export function ConnectorSheet({ target, connectors, bases, actions, onClose, onDelete }: {
  target: ConnectorTarget | null;
  connectors: readonly Connector[];
  bases: readonly KnowledgeBase[];
  actions: ReturnType<typeof useConnectorActions>;
  onClose: () => void;
  onDelete: (c: Connector) => void;
}) {
  const { t } = useTranslation('admin');
  const connector = target?.id ? connectors.find((c) => c.id === target.id) ?? null : null;
  const [form, setForm] = useState<ConnectorForm>(() => connectorForm(null));

  useEffect(() => {
    if (target) setForm(connectorForm(connector));
    // Only a new opening rebuilds the form; a list refresh must not wipe what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target?.serial]);

  const save = useAdminWrite<ConnectorForm, Connector>({
    run: (f) => (connector ? adminApi.updateConnector(connector.id, connectorBody(f)) : adminApi.createConnector(connectorBody(f))),
    invalidates: 'connector',
    success: connector ? t('connectors.toast.updated') : t('connectors.toast.created'),
    failure: t('connectors.toast.saveFailed'),
    onSuccess: onClose,
  });

  const set = <K extends keyof ConnectorForm>(key: K, value: ConnectorForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const held = connector && actions.held?.connectorId === connector.id ? actions.held.result : null;

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={connector?.name ?? t('connectors.form.newTitle')}
      description={connector ? t('connectors.form.editDescription') : t('connectors.form.createDescription')}
      onDelete={connector ? () => onDelete(connector) : undefined}
      extraActions={connector && (
        <Button icon={<Radar size={14} />} loading={actions.testing(connector.id)} onClick={() => void actions.test(connector)}>
          {t('common.test')}
        </Button>
      )}
      onSave={() => void save.run(form)}
      saving={save.busy}
      saveDisabled={!isValidConnector(form)}
    >
      {connector?.last_error && (
        <div className="admin-panel admin-panel--danger" role="alert">
          <span className="admin-panel__title"><Badge tone="danger">{t('connectors.status.error')}</Badge></span>
          <p className="admin-text-danger admin-wrap">{connector.last_error}</p>
        </div>
      )}
      {held && (
        <div className={held.ok ? 'admin-panel' : 'admin-panel admin-panel--danger'} role="status">
          <span className="admin-panel__title">
            {held.ok ? t('connectors.testOk') : t('connectors.testFailed')}
            <Badge tone={held.ok ? 'success' : 'danger'}>{held.ok ? t('connectors.status.ok') : t('connectors.status.error')}</Badge>
          </span>
          {held.ok ? (
            held.entries.length > 0 && (
              <div>
                <div className="admin-muted">{t('connectors.testEntries')}</div>
                <ul className="admin-entries ui-mono">{held.entries.map((e) => <li key={e}>{e}</li>)}</ul>
              </div>
            )
          ) : <p className="admin-text-danger admin-wrap">{held.error}</p>}
        </div>
      )}

      <h3 className="admin-subtitle admin-label-row">{t('connectors.form.connection')} <Badge tone="accent">{t('connectors.form.smb')}</Badge></h3>
      <TextField label={t('connectors.form.name')} placeholder={t('connectors.form.namePlaceholder')} value={form.name}
        onChange={(e) => set('name', e.target.value)} />
      <Select label={t('connectors.form.kb')} value={form.kb_id} onChange={(e) => set('kb_id', e.target.value)}
        options={[{ value: '', label: t('common.none') }, ...bases.map((k) => ({ value: k.id, label: k.name }))]} />
      <div className="admin-grid-2">
        <TextField mono label={t('connectors.form.host')} value={form.host} spellCheck={false}
          onChange={(e) => set('host', e.target.value)} />
        <TextField mono label={t('connectors.form.share')} value={form.share} spellCheck={false}
          onChange={(e) => set('share', e.target.value)} />
      </div>
      <TextField mono label={t('connectors.form.path')} hint={t('connectors.form.pathHint')} value={form.path} spellCheck={false}
        onChange={(e) => set('path', e.target.value)} />
      <div className="admin-grid-2">
        <TextField label={t('connectors.form.domain')} value={form.domain} onChange={(e) => set('domain', e.target.value)} />
        <TextField label={t('connectors.form.username')} value={form.username} autoComplete="off"
          onChange={(e) => set('username', e.target.value)} />
      </div>
      {form.changePassword ? (
        <TextField type="password" autoComplete="new-password" label={t('connectors.form.password')} value={form.password}
          onChange={(e) => set('password', e.target.value)} />
      ) : (
        <div className="ui-field">
          <span className="ui-field__label">{t('connectors.form.password')}</span>
          {form.clearPassword ? (
            <div className="admin-token admin-token--inline">
              <Badge tone="danger">{t('security.secret.cleared')}</Badge>
              <Button variant="ghost" size="sm" onClick={() => set('clearPassword', false)}>{t('security.secret.keep')}</Button>
            </div>
          ) : (
            <div className="admin-token admin-token--inline">
              {connector?.password_set ? <Badge tone="success">{t('common.stored')}</Badge> : <Badge>{t('common.notSet')}</Badge>}
              <Button variant="ghost" size="sm" onClick={() => set('changePassword', true)}>{t('common.change')}</Button>
              {connector?.password_set && (
                <Button variant="ghost" size="sm" onClick={() => set('clearPassword', true)}>{t('common.clear')}</Button>
              )}
            </div>
          )}
        </div>
      )}

      <h3 className="admin-subtitle">{t('connectors.form.scope')}</h3>
      <div className="admin-grid-2">
        <TextField type="number" min={0} label={t('connectors.form.schedule')} hint={t('connectors.form.scheduleHint')}
          value={form.schedule_minutes} onChange={(e) => set('schedule_minutes', e.target.value)} />
        <TextField type="number" min={1} label={t('connectors.form.maxFile')} value={form.max_file_mb}
          onChange={(e) => set('max_file_mb', e.target.value)} />
      </div>
      <TextArea mono minRows={2} maxRows={8} spellCheck={false} label={t('connectors.form.include')}
        hint={t('connectors.form.includeHint')} value={form.include_globs} onChange={(e) => set('include_globs', e.target.value)} />
      <TextArea mono minRows={2} maxRows={8} spellCheck={false} label={t('connectors.form.exclude')}
        hint={t('connectors.form.excludeHint')} value={form.exclude_globs} onChange={(e) => set('exclude_globs', e.target.value)} />
      <Switch checked={form.delete_missing} onChange={(v) => set('delete_missing', v)} label={t('connectors.form.deleteMissing')}
        hint={t('connectors.form.deleteMissingHint')} />
      <Switch checked={form.enabled} onChange={(v) => set('enabled', v)} label={t('connectors.form.enabled')}
        hint={t('connectors.form.enabledHint')} />

      {connector && <History connectorId={connector.id} />}
    </EditSheet>
  );
}

/** A run's counts and, for a failed run, its error under them: a run that read part of the share has both. */
function RunResult({ run }: { run: ConnectorRun }) {
  const { t } = useTranslation('admin');
  const failed = run.stats?.failed ?? 0;
  if (!run.stats) return run.error ? <span className="admin-text-danger admin-wrap">{run.error}</span> : <>{t('common.none')}</>;
  return (
    <>
      <span className="admin-muted">
        {failed > 0 ? t('connectors.sheet.resultFailed', { ...run.stats, failed }) : t('connectors.stats', run.stats)}
      </span>
      {run.error && <div className="admin-text-danger admin-wrap">{run.error}</div>}
    </>
  );
}

function History({ connectorId }: { connectorId: string }) {
  const { t } = useTranslation('admin');
  const runs = useQuery({ queryKey: adminKeys.connectorRuns(connectorId), queryFn: () => adminApi.connectorRuns(connectorId) });
  const columns: AdminColumn<ConnectorRun>[] = [
    { key: 'started', header: t('connectors.runs.col.started'), render: (r) => formatAge(r.started_at) },
    { key: 'status', header: t('connectors.runs.col.status'), render: (r) => <RunStatusBadge status={r.status} /> },
    {
      key: 'result',
      header: t('connectors.runs.col.result'),
      grow: true,
      render: (r) => <RunResult run={r} />,
    },
  ];
  const items = runs.data?.items ?? [];
  return (
    <>
      <h3 className="admin-subtitle">{t('connectors.runs.title')}</h3>
      {runs.isPending ? <Spinner size={16} /> : items.length === 0 ? (
        <p className="admin-muted admin-panel-text">{t('connectors.runs.empty')}</p>
      ) : (
        <AdminTable caption={t('connectors.runs.caption')} columns={columns} rows={items} rowKey={(r) => r.id} />
      )}
    </>
  );
}
