import { useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from '@/i18n';
import { Badge, Button, Spinner, Switch, Tabs, TextArea, TextField, Tooltip, notify } from '@/frame/ui';
import { EditSheet, notifyFailure, useAdminWrite } from '../kit';
import { adminApi, invalidateAfter, type Endpoint, type ProbeResult } from '../api';
import { ModalityBadge, ToolModeBadge } from './badges';
import {
  EMPTY_ENDPOINT_FORM, endpointBody, formFromEndpoint, hasOverrides, parseOverrides, type EndpointForm,
} from './endpointForm';
import { useEndpointMetrics } from './queries';
import { TEXT } from './texts';
import { formatNumber } from '@/frame/format';

/** Which endpoint the sheet shows (null id: a new one), and whether to probe it at once. */
export interface SheetTarget { id: string | null; probe: boolean; serial: number }

type Tab = 'details' | 'models' | 'metrics';

export function EndpointSheet({ target, endpoints, onClose, onDelete }: {
  target: SheetTarget | null;
  endpoints: readonly Endpoint[];
  onClose: () => void;
  onDelete: (endpoint: Endpoint) => void;
}) {
  const { t } = useTranslation('admin');
  const client = useQueryClient();
  // The record is looked up on every render, so a probe's new models and health show at once.
  const endpoint = target?.id ? endpoints.find((e) => e.id === target.id) ?? null : null;
  const existing = target?.id != null;
  const [form, setForm] = useState<EndpointForm>(EMPTY_ENDPOINT_FORM);
  const [tab, setTab] = useState<Tab>('details');
  const [probe, setProbe] = useState<ProbeResult | null>(null);
  const [probing, setProbing] = useState(false);
  const serial = useRef(0);

  const runProbe = async (id: string) => {
    const mine = serial.current;
    setProbing(true);
    try {
      const result = await adminApi.probeEndpoint(id);
      if (serial.current !== mine) return;
      setProbe(result);
      await invalidateAfter(client, 'endpoint');
      if (result.error) notify.error(TEXT.toast.probeFailed, { description: result.error });
      else notify.success(TEXT.toast.probeOk((result.models ?? []).length));
    } catch (error) {
      if (serial.current === mine) notifyFailure(TEXT.toast.probeFailed, error);
    } finally {
      if (serial.current === mine) setProbing(false);
    }
  };

  // Each opening rebuilds the form from the chosen record, starts on Details and forgets probes.
  useEffect(() => {
    if (!target) return;
    serial.current = target.serial;
    const record = target.id ? endpoints.find((e) => e.id === target.id) : undefined;
    setForm(record ? formFromEndpoint(record) : EMPTY_ENDPOINT_FORM);
    setTab('details');
    setProbe(null);
    setProbing(false);
    if (target.probe && target.id) void runProbe(target.id);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new opening rebuilds the form
  }, [target?.serial]);

  const save = useAdminWrite<{ id: string | null; body: Parameters<typeof adminApi.createEndpoint>[0] }>({
    run: ({ id, body }) => (id ? adminApi.updateEndpoint(id, body) : adminApi.createEndpoint(body)),
    invalidates: 'endpoint',
    success: (_, { id }) => (id ? TEXT.toast.updated : TEXT.toast.created),
    failure: TEXT.toast.saveFailed,
    onSuccess: onClose,
  });

  const submit = () => {
    const result = endpointBody(form);
    if (!result.ok) {
      if (result.reason === 'overrides') notify.error(TEXT.toast.overridesInvalid, { description: result.error });
      else notify.error(TEXT.toast.required);
      return;
    }
    void save.run({ id: target?.id ?? null, body: result.body });
  };

  const overrides = parseOverrides(form.request_overrides);
  const set = <K extends keyof EndpointForm>(key: K, value: EndpointForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const models = endpoint?.models ?? [];

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={endpoint?.name || (existing ? TEXT.title : TEXT.newEndpoint)}
      description={endpoint?.base_url || TEXT.sheetNewDescription}
      onDelete={endpoint ? () => onDelete(endpoint) : undefined}
      extraActions={(
        <Tooltip content={t('endpoints.probeHint')}>
          <Button loading={probing} disabled={!existing} onClick={() => target?.id && void runProbe(target.id)}>{TEXT.probe}</Button>
        </Tooltip>
      )}
      onSave={submit}
      saving={save.busy}
    >
      {existing && (
        <Tabs
          size="sm"
          aria-label={TEXT.tabsLabel}
          value={tab}
          onChange={(id) => setTab(id as Tab)}
          items={[
            { id: 'details', label: TEXT.tabs.details },
            { id: 'models', label: TEXT.tabs.models, count: models.length },
            { id: 'metrics', label: TEXT.tabs.metrics },
          ]}
        />
      )}
      {tab === 'details' && (
        <>
          {probe && <ProbeBox result={probe} />}
          <TextField label={TEXT.field.name} placeholder={TEXT.field.namePlaceholder} value={form.name}
            onChange={(e) => set('name', e.target.value)} />
          <TextField label={TEXT.field.baseUrl} mono placeholder={TEXT.field.baseUrlPlaceholder} value={form.base_url}
            onChange={(e) => set('base_url', e.target.value)} />
          {form.clear_api_key ? (
            <div className="ui-field">
              <span className="ui-field__label">{TEXT.field.apiKey}</span>
              <div className="admin-token admin-token--inline">
                <Badge tone="danger">{t('security.secret.cleared')}</Badge>
                <Button variant="ghost" size="sm" onClick={() => set('clear_api_key', false)}>{t('security.secret.keep')}</Button>
              </div>
            </div>
          ) : (
            <div className="admin-secret-field">
              <TextField label={TEXT.field.apiKey} type="password" autoComplete="new-password"
                placeholder={endpoint?.api_key_set ? TEXT.field.apiKeyStored : TEXT.field.apiKeyNone}
                hint={existing ? TEXT.field.apiKeyKeep : TEXT.field.apiKeyOptional}
                value={form.api_key} onChange={(e) => set('api_key', e.target.value)} />
              {endpoint?.api_key_set && (
                <Button variant="ghost" size="sm" onClick={() => setForm((f) => ({ ...f, api_key: '', clear_api_key: true }))}>
                  {t('common.clear')}
                </Button>
              )}
            </div>
          )}
          <TextField label={TEXT.field.weight} type="number" min={1} hint={TEXT.field.weightHint} value={form.weight}
            onChange={(e) => set('weight', e.target.value)} />
          <Switch label={TEXT.field.enabled} hint={TEXT.field.enabledHint} checked={form.enabled}
            onChange={(v) => set('enabled', v)} />
          <TextArea
            label={(
              <span className="admin-label-row">
                {TEXT.field.overrides}
                {overrides.value && hasOverrides(overrides.value) && <Badge tone="accent">{TEXT.overridesBadge}</Badge>}
              </span>
            )}
            mono
            minRows={3}
            maxRows={14}
            spellCheck={false}
            placeholder="{}"
            hint={TEXT.field.overridesHint}
            error={overrides.error ?? undefined}
            value={form.request_overrides}
            onChange={(e) => set('request_overrides', e.target.value)}
          />
        </>
      )}
      {tab === 'models' && endpoint && <ModelsTab endpoint={endpoint} />}
      {tab === 'metrics' && endpoint && <MetricsTab id={endpoint.id} />}
    </EditSheet>
  );
}

const fixed = (value: number | null | undefined, digits: number) =>
  value == null ? TEXT.none : value.toFixed(digits);

function ProbeBox({ result }: { result: ProbeResult }) {
  const failed = Boolean(result.error);
  const models = result.models ?? [];
  const thinking = result.supports_thinking_toggle;
  return (
    <section className="admin-panel" aria-label={TEXT.probeBox.title}>
      <div className="admin-panel__title">
        {TEXT.probeBox.title}
        {failed ? <Badge tone="danger">{TEXT.probeBox.failed}</Badge> : <Badge tone="success">{TEXT.probeBox.ok}</Badge>}
      </div>
      {failed ? (
        <p className="admin-text-danger">{result.error}</p>
      ) : (
        <>
          <dl className="admin-facts">
            <div><dt>{TEXT.probeBox.ttft}</dt><dd>{(result.ttft_ms ?? TEXT.none) + TEXT.probeBox.ms}</dd></div>
            <div><dt>{TEXT.probeBox.tokens}</dt><dd>{fixed(result.tokens_per_s, 1)}</dd></div>
            <div><dt>{TEXT.probeBox.models}</dt><dd>{models.length}</dd></div>
            <div>
              <dt>{TEXT.probeBox.thinking}</dt>
              <dd>{thinking === true ? TEXT.probeBox.supported : thinking === false ? TEXT.probeBox.notSupported : TEXT.probeBox.unknown}</dd>
            </div>
          </dl>
          <ul className="admin-model-lines">
            {models.map((m) => (
              <li key={m.id}>
                <span className="ui-mono admin-truncate" title={m.id}>{m.id}</span>
                <ToolModeBadge mode={m.tool_mode} />
                <ModalityBadge vision={m.supports_vision} />
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function ModelsTab({ endpoint }: { endpoint: Endpoint }) {
  const { t } = useTranslation('admin');
  const models = endpoint.models ?? [];
  if (models.length === 0) return <p className="admin-muted">{TEXT.modelsTab.empty}</p>;
  return (
    <ul className="admin-model-list">
      {models.map((m) => (
        <li key={m.id}>
          <div className="admin-model-list__id">
            <span className="ui-mono">{m.id}</span>
            {(m.aliases ?? []).length > 0 && (
              <span className="admin-muted">{t('endpoints.aliases', { names: (m.aliases ?? []).join(', ') })}</span>
            )}
          </div>
          <span className="ui-mono admin-muted">
            {m.context_length ? formatNumber(m.context_length) + TEXT.modelsTab.ctx : TEXT.none}
          </span>
          <ToolModeBadge mode={m.tool_mode} />
          <ModalityBadge vision={m.supports_vision} />
        </li>
      ))}
    </ul>
  );
}

function MetricsTab({ id }: { id: string }) {
  const metrics = useEndpointMetrics(id);
  const data = metrics.data;
  if (!data) return <div className="admin-page__center"><Spinner size={18} /></div>;
  const perModel = Object.entries(data.per_model ?? {});
  const rows = [[TEXT.metricsTab.all, data] as const, ...perModel];
  const c = TEXT.metricsTab.col;
  return (
    <div className="admin-metrics">
      <p className="admin-muted">{TEXT.metricsTab.rolling(data.window_minutes)}</p>
      <div className="ui-table-wrap">
        <table className="ui-table admin-metrics__table">
          <caption className="ui-visually-hidden">{TEXT.metricsTab.caption}</caption>
          <thead>
            <tr>
              <th scope="col">{c.model}</th>
              <th scope="col">{c.inFlight}</th>
              <th scope="col">{c.req}</th>
              <th scope="col">{c.err}</th>
              <th scope="col">{c.ttft}</th>
              <th scope="col">{c.tokens}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map(([label, block]) => (
              <tr key={label}>
                <th scope="row" className="ui-mono">{label}</th>
                <td>{block.in_flight}</td>
                <td>{formatNumber(block.requests_total ?? 0)}</td>
                <td>{block.errors_total}</td>
                <td>{block.ttft_ms?.p50 ?? TEXT.none}</td>
                <td>{fixed(block.tokens_per_s?.avg, 1)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {perModel.length === 0 && <p className="admin-muted">{TEXT.metricsTab.noPerModel}</p>}
    </div>
  );
}
