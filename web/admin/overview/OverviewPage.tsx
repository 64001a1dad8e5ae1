import { Badge } from '@/frame/ui';
import { AdminPage, AdminTable, StatTile, type AdminColumn } from '../kit';
import { HealthDot, METRICS_REFRESH_MS, useEndpointMetrics } from '../endpoints';
import { useEndpoints, type Endpoint } from '../api';
import { MISSING, RefreshNote, TREND_POINTS, TrendBox, fixed, grouped, useTrend } from '../charts';
import { useOverviewMetrics } from './queries';

// This page's texts are fixed English, as the console's overview has always been.
const SECONDS = METRICS_REFRESH_MS / 1000;

function EndpointLoadCells({ endpoint, column }: { endpoint: Endpoint; column: 'in_flight' | 'tps' | 'ttft' }) {
  const metrics = useEndpointMetrics(endpoint.id).data;
  if (!metrics) return <>{MISSING}</>;
  if (column === 'in_flight') return <>{metrics.in_flight}</>;
  if (column === 'tps') return <>{fixed(metrics.tokens_per_s.avg, 1)}</>;
  const p50 = metrics.ttft_ms.p50;
  return <>{p50 ? `${p50} ms` : MISSING}</>;
}

/** Live routing across the fleet: six figures, the speed trend and every endpoint's load. */
export function OverviewPage() {
  const overview = useOverviewMetrics();
  const endpoints = useEndpoints();
  const m = overview.data;
  const speeds = useTrend(overview.dataUpdatedAt, m?.tokens_per_s.avg);
  const latest = speeds.at(-1);

  const columns: AdminColumn<Endpoint>[] = [
    {
      key: 'name',
      header: 'Endpoint',
      grow: true,
      render: (e) => (
        <span className="admin-cell-name">
          <HealthDot healthy={e.healthy} />
          <strong>{e.name}</strong>
          {!e.enabled && <Badge>disabled</Badge>}
        </span>
      ),
    },
    { key: 'models', header: 'Models', align: 'end', render: (e) => (e.models ?? []).length },
    { key: 'inflight', header: 'In-flight', align: 'end', render: (e) => <EndpointLoadCells endpoint={e} column="in_flight" /> },
    { key: 'tps', header: 'Tokens/s', align: 'end', render: (e) => <EndpointLoadCells endpoint={e} column="tps" /> },
    { key: 'ttft', header: 'TTFT p50', align: 'end', render: (e) => <EndpointLoadCells endpoint={e} column="ttft" /> },
    {
      key: 'error',
      header: 'Last error',
      render: (e) => (e.last_error ? <span className="admin-truncate" title={e.last_error}>{e.last_error}</span> : MISSING),
    },
  ];

  return (
    <AdminPage
      title="Overview"
      description="Live routing metrics across every configured endpoint."
      actions={<RefreshNote busy={overview.isFetching} text={`Refreshing every ${SECONDS}s`} />}
    >
      <div className="admin-metrics">
        <div className="admin-tiles">
          <StatTile label="Active users 24h" value={m ? m.active_users_24h : MISSING} />
          <StatTile label="In-flight" value={m ? m.in_flight : MISSING} />
          <StatTile label="Requests" value={grouped(m?.requests_total)} hint={m ? `last ${m.window_minutes} min window` : undefined} />
          <StatTile label="Errors" value={grouped(m?.errors_total)} tone={m && m.errors_total > 0 ? 'warning' : undefined} />
          <StatTile label="TTFT p50" value={fixed(m?.ttft_ms.p50, 0)} suffix={m?.ttft_ms.p50 != null ? 'ms' : undefined} />
          <StatTile label="Tokens/s avg" value={fixed(m?.tokens_per_s.avg, 1)} />
        </div>
        <TrendBox
          title={`Tokens/s — last ${TREND_POINTS} samples`}
          values={speeds}
          width={960}
          height={56}
          label="Tokens per second over the last five minutes"
          collecting="collecting…"
          summary={latest != null
            ? `Latest ${fixed(latest, 1)}, lowest ${fixed(Math.min(...speeds), 1)}, highest ${fixed(Math.max(...speeds), 1)}`
            : undefined}
        />
        <h2 className="admin-metrics__section-title">Endpoints</h2>
        <AdminTable caption="Endpoints" columns={columns} rows={endpoints.data ?? []} rowKey={(e) => e.id} />
      </div>
    </AdminPage>
  );
}
