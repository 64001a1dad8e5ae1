import { ServerCrash } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, Skeleton, type Tone } from '@/frame/ui';
import { formatBytes } from '@/viewer/formatBytes';
import { AdminPage, StatTile } from '../kit';
import { METRICS_REFRESH_MS } from '../endpoints';
import type { SystemMetrics } from '../api';
import { MISSING, RefreshNote, TREND_POINTS, TrendBox, fixed, formatUptime, useTrend } from '../charts';
import { EndpointLoadCard } from './EndpointLoadCard';
import { useSystemMetrics } from './queries';
import { formatDateTime } from '@/frame/format';

const SANDBOX_TONE: Record<SystemMetrics['vesk']['sandbox'], Tone> = {
  full: 'success',
  unavailable: 'warning',
  runtime: 'warning',
  off: 'neutral',
};

function Placeholder() {
  const { t } = useTranslation('common');
  return (
    <div className="admin-metrics" aria-busy="true" aria-label={t('state.loading')} role="status">
      <Skeleton height={56} radius="var(--radius-md)" />
      <div className="admin-tiles">
        {[0, 1, 2, 3].map((i) => <Skeleton key={i} height={84} radius="var(--radius-md)" />)}
      </div>
      <div className="admin-trends">
        <Skeleton height={92} radius="var(--radius-md)" />
        <Skeleton height={92} radius="var(--radius-md)" />
      </div>
      <Skeleton height={220} radius="var(--radius-md)" />
    </div>
  );
}

/** The host Vesk runs on, its database and the load of every endpoint, refreshed every 5 seconds. */
export function ServerPage() {
  const { t } = useTranslation('admin');
  const metrics = useSystemMetrics();
  const m = metrics.data;
  const cpu = useTrend(metrics.dataUpdatedAt, m?.host.cpu.percent);
  const inFlight = useTrend(metrics.dataUpdatedAt, m ? m.endpoints.reduce((sum, e) => sum + e.in_flight, 0) : null);
  const summary = (values: number[], decimals: number) => (values.length
    ? t('server.spark.summary', {
      latest: fixed(values.at(-1), decimals), min: fixed(Math.min(...values), decimals), max: fixed(Math.max(...values), decimals),
    })
    : undefined);

  const refresh = <RefreshNote busy={metrics.isFetching} text={t('server.refreshing', { seconds: METRICS_REFRESH_MS / 1000 })} />;
  let body;
  if (m) {
    const { cpu: c, memory, disk } = m.host;
    const sandbox = m.vesk.sandbox;
    const hint = (v: number | null) => fixed(v, 2);
    body = (
      <div className="admin-metrics">
        <dl className="admin-strip">
          <div><dt>{t('server.vesk.version')}</dt><dd className="ui-mono">{m.vesk.version}</dd></div>
          <div><dt>{t('server.vesk.uptime')}</dt><dd>{formatUptime(m.vesk.uptime_s)}</dd></div>
          <div><dt>{t('server.vesk.startedAt')}</dt><dd>{formatDateTime(m.vesk.started_at)}</dd></div>
          <div>
            <dt>{t('server.vesk.sandbox')}</dt>
            <dd className="admin-strip__sandbox">
              <Badge tone={SANDBOX_TONE[sandbox] ?? 'neutral'}>{t(`server.sandbox.${sandbox}`)}</Badge>
              {sandbox !== 'full' && <span className="admin-strip__hint">{t(`server.sandbox.${sandbox}Hint`)}</span>}
            </dd>
          </div>
        </dl>
        <div className="admin-tiles">
          <StatTile label={t('server.tile.cpu')} value={fixed(c.percent, 1)} suffix={c.percent != null ? '%' : undefined}
            hint={t('server.tile.load', {
              one: hint(c.load_1), five: hint(c.load_5), fifteen: hint(c.load_15), cores: c.cores ?? MISSING,
            })} />
          <StatTile label={t('server.tile.memory')} value={formatBytes(memory.used_bytes)} suffix={`/ ${formatBytes(memory.total_bytes)}`}
            hint={t('server.tile.rss', { size: formatBytes(memory.process_rss_bytes) })
              + (memory.limit_bytes != null ? ` · ${t('server.tile.limit', { size: formatBytes(memory.limit_bytes) })}` : '')} />
          <StatTile label={t('server.tile.disk')} value={formatBytes(disk.free_bytes)} suffix={`/ ${formatBytes(disk.total_bytes)}`}
            hint={disk.path ? <span className="ui-mono">{disk.path}</span> : MISSING} />
          <StatTile label={t('server.tile.database')} value={formatBytes(m.database.size_bytes)} hint={m.database.engine} />
        </div>
        <div className="admin-trends">
          <TrendBox title={t('server.spark.cpu', { points: TREND_POINTS })} values={cpu} width={480} height={48}
            label={t('server.spark.cpuLabel')} collecting={t('server.spark.collecting')} summary={summary(cpu, 1)} />
          <TrendBox title={t('server.spark.inFlight', { points: TREND_POINTS })} values={inFlight} width={480} height={48}
            label={t('server.spark.inFlightLabel')} collecting={t('server.spark.collecting')} summary={summary(inFlight, 0)} />
        </div>
        <h2 className="admin-metrics__section-title">{t('server.endpoints.title')}</h2>
        {m.endpoints.length === 0 ? (
          <EmptyState title={t('server.endpoints.empty.title')} description={t('server.endpoints.empty.description')} />
        ) : (
          <div className="admin-load-cards">
            {m.endpoints.map((e) => <EndpointLoadCard key={e.id} load={e} />)}
          </div>
        )}
      </div>
    );
  } else if (metrics.isError) {
    body = (
      <EmptyState card icon={<ServerCrash />} title={t('server.error.title')} description={t('server.error.description')}
        action={<Button onClick={() => void metrics.refetch()}>{t('server.error.retry')}</Button>} />
    );
  } else {
    body = <Placeholder />;
  }

  return (
    <AdminPage title={t('server.title')} description={t('server.description')} actions={refresh}>
      {body}
    </AdminPage>
  );
}
