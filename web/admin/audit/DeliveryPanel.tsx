import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Send } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, Card, Select, Spinner, TextArea, TextField, notify } from '@/frame/ui';
import { isAbort } from '@/api';
import { AdminTable, notifyFailure, useAdminWrite, useFieldErrors, type AdminColumn } from '../kit';
import { adminApi, adminKeys, invalidateAfter, saveSettings, useSettings, type AuditSink } from '../api';
import {
  canSaveDelivery, deliveryBody, deliveryValue, testDescription, type DeliveryEdits, type DeliveryField, type TokenMode,
} from './deliveryForm';

/** Where audit entries are mirrored: syslog and HTTP Event Collector settings, and how delivery goes. */
export function DeliveryPanel() {
  const { t } = useTranslation('admin');
  const client = useQueryClient();
  const settings = useSettings();
  const sinks = useQuery({ queryKey: adminKeys.auditSinks, queryFn: adminApi.auditSinks });
  const [edits, setEdits] = useState<DeliveryEdits>({});
  const [mode, setMode] = useState<TokenMode>('keep');
  const [token, setToken] = useState('');
  const [testing, setTesting] = useState(false);
  const refused = useFieldErrors();

  const value = (field: DeliveryField) => deliveryValue(field, edits, settings.data);
  const edit = (field: DeliveryField, next: string) => {
    refused.clear(field);
    setEdits((e) => ({ ...e, [field]: next }));
  };
  const error = refused.errors;
  const tokenStored = settings.data?.audit_hec_token_set === true;

  const save = useAdminWrite<void>({
    run: () => saveSettings(deliveryBody(edits, mode, token)),
    invalidates: 'auditDelivery',
    success: t('audit.sinks.saved'),
    failure: t('audit.sinks.saveFailed'),
    onSuccess: () => {
      setEdits({});
      setMode('keep');
      setToken('');
      refused.reset();
    },
    onFailure: refused.take,
  });

  // The test notifies first, then refreshes the status: its answer is the news, not the table.
  const test = async () => {
    setTesting(true);
    try {
      const { results } = await adminApi.testAuditSinks();
      const { ok, description } = testDescription(results, (name, delivered) =>
        t('audit.sinks.testResult', {
          name, result: delivered ? t('audit.sinks.ok') : t('audit.sinks.failed'),
        }));
      if (ok) notify.success(t('audit.sinks.testDone'), { description });
      else notify.error(t('audit.sinks.testFailed'), { description });
      await invalidateAfter(client, 'testAuditSinks');
    } catch (error) {
      if (!isAbort(error)) notifyFailure(t('audit.sinks.testFailed'), error);
    } finally {
      setTesting(false);
    }
  };

  const columns: AdminColumn<AuditSink>[] = [
    { key: 'name', header: t('audit.sinks.col.sink'), render: (s) => <strong>{s.name}</strong> },
    {
      key: 'state',
      header: t('audit.sinks.col.state'),
      render: (s) => (s.enabled ? <Badge tone="success">{t('common.enabled')}</Badge> : <Badge>{t('common.disabled')}</Badge>),
    },
    { key: 'delivered', header: t('audit.sinks.col.delivered'), align: 'end', render: (s) => s.delivered },
    { key: 'pending', header: t('audit.delivery.col.pending'), align: 'end', render: (s) => s.pending },
    {
      key: 'dropped',
      header: t('audit.sinks.col.dropped'),
      align: 'end',
      render: (s) => <span className={s.dropped > 0 ? 'admin-text-danger' : undefined}>{s.dropped}</span>,
    },
    {
      key: 'error',
      header: t('audit.sinks.col.lastError'),
      grow: true,
      render: (s) => (s.last_error ? <span className="admin-truncate" title={s.last_error}>{s.last_error}</span> : t('common.none')),
    },
  ];

  const list = sinks.data?.sinks ?? [];

  return (
    <Card
      title={t('audit.sinks.title')}
      description={t('audit.sinks.description')}
      actions={(
        <Button variant="primary" loading={save.busy} disabled={!canSaveDelivery(edits, mode)} onClick={() => void save.run()}>
          {t('audit.sinks.save')}
        </Button>
      )}
    >
      <div className="admin-form">
        <div className="admin-grid-2">
          <TextField mono label={t('audit.sinks.syslogUrl')} hint={t('audit.sinks.syslogUrlHint')}
            error={error.audit_syslog_url}
            value={value('audit_syslog_url')} onChange={(e) => edit('audit_syslog_url', e.target.value)}
            placeholder="tcp://siem.example:6514" spellCheck={false} />
          <Select label={t('audit.sinks.format')} value={value('audit_syslog_format')} error={error.audit_syslog_format}
            onChange={(e) => edit('audit_syslog_format', e.target.value)}
            options={[
              { value: 'rfc5424', label: t('audit.sinks.formatRfc5424') },
              { value: 'cef', label: t('audit.sinks.formatCef') },
            ]} />
        </div>
        <TextArea mono minRows={2} maxRows={6} label={t('audit.sinks.ca')} hint={t('audit.sinks.caHint')}
          error={error.audit_syslog_ca}
          value={value('audit_syslog_ca')} onChange={(e) => edit('audit_syslog_ca', e.target.value)} spellCheck={false}
          placeholder="-----BEGIN CERTIFICATE-----" />
        <div className="admin-grid-2">
          <TextField mono label={t('audit.sinks.hecUrl')} hint={t('audit.sinks.hecUrlHint')}
            error={error.audit_hec_url}
            value={value('audit_hec_url')} onChange={(e) => edit('audit_hec_url', e.target.value)}
            placeholder="https://splunk.example:8088/services/collector/event" spellCheck={false} />
          <TokenControl mode={mode} stored={tokenStored} token={token} onMode={(m) => { setMode(m); setToken(''); }}
            onToken={setToken} />
        </div>
        <hr className="admin-divider" />
        <div className="admin-section-head">
          <h4 className="admin-subtitle">{t('audit.sinks.status')}</h4>
          <Button size="sm" icon={<Send size={14} />} loading={testing} onClick={() => void test()}>{t('audit.sinks.test')}</Button>
        </div>
        {sinks.isPending ? (
          <Spinner size={16} />
        ) : list.length === 0 ? (
          <p className="admin-muted admin-panel-text">{t('audit.sinks.empty')}</p>
        ) : (
          <AdminTable caption={t('audit.sinks.statusCaption')} columns={columns} rows={list} rowKey={(s) => s.name} />
        )}
      </div>
    </Card>
  );
}

function TokenControl({ mode, stored, token, onMode, onToken }: {
  mode: TokenMode; stored: boolean; token: string; onMode: (m: TokenMode) => void; onToken: (v: string) => void;
}) {
  const { t } = useTranslation('admin');
  const label = t('audit.sinks.hecToken');
  if (mode === 'set') {
    return (
      <div className="admin-token">
        <TextField type="password" autoComplete="new-password" label={label} value={token}
          onChange={(e) => onToken(e.target.value)} className="admin-filters__grow" />
        <Button variant="ghost" onClick={() => onMode('keep')}>{t('common.cancel')}</Button>
      </div>
    );
  }
  return (
    <div className="ui-field">
      <span className="ui-field__label">{label}</span>
      <div className="admin-token admin-token--inline">
        {mode === 'clear' ? (
          <>
            <Badge tone="warning">{t('common.notSet')}</Badge>
            <Button variant="ghost" size="sm" onClick={() => onMode('keep')}>{t('common.cancel')}</Button>
          </>
        ) : (
          <>
            {stored ? <Badge tone="success">{t('common.stored')}</Badge> : <Badge>{t('common.notSet')}</Badge>}
            <Button size="sm" onClick={() => onMode('set')}>{t('common.change')}</Button>
            {stored && <Button variant="ghost" size="sm" onClick={() => onMode('clear')}>{t('common.clear')}</Button>}
          </>
        )}
      </div>
    </div>
  );
}
