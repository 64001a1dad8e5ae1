import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import type { EndpointLoad, SystemMetrics } from '../api';
import { ServerPage } from './ServerPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const load: EndpointLoad = {
  id: 'e1', name: 'gpu-01', base_url: 'http://10.0.0.5:8000/v1', enabled: true, healthy: true, in_flight: 2,
  ttft_ms: { p50: 180.4, p95: 412.6 }, tokens_per_s: { avg: 41.25 }, requests: { total: 12345, errors: 3 },
  last_error: 'upstream timed out',
  engine: { kind: 'vLLM', gpu_cache_usage: 1.3, requests_running: 4, requests_waiting: 1, prompt_tokens_total: 1200, generation_tokens_total: null },
};

const metrics: SystemMetrics = {
  vesk: { version: '0.9.3-demo', uptime_s: 90061, started_at: '2026-03-01T10:00:00Z', sandbox: 'runtime' },
  host: {
    cpu: { percent: 37.26, load_1: 1.5, load_5: null, load_15: 0.25, cores: 8 },
    memory: { used_bytes: 2 * 1024 ** 3, total_bytes: 16 * 1024 ** 3, process_rss_bytes: 150 * 1024 ** 2, limit_bytes: 4 * 1024 ** 3 },
    disk: { free_bytes: 1536, total_bytes: 10 * 1024 ** 3, path: '/var/lib/vesk' },
  },
  database: { size_bytes: 1023, engine: 'SQLite 3.40.1' },
  endpoints: [load, { ...load, id: 'e2', name: 'cpu-pool', engine: null, last_error: null, requests: { total: 1, errors: 0 } }],
};

describe('ServerPage', () => {
  it('shows the host, the sandbox state and each endpoint with its engine figures', async () => {
    fakeServer({ 'GET /admin/system/metrics': metrics });
    renderAt('/', <ServerPage />);
    expect(await screen.findByText('1d 1h')).toBeInTheDocument();
    expect(screen.getByText('No sandbox')).toBeInTheDocument();
    expect(screen.getByText('Code runs without the full sandbox on this host.')).toBeInTheDocument();
    expect(screen.getByText('load 1.50 / — / 0.25 · 8 cores')).toBeInTheDocument();
    expect(screen.getByText('Vesk process 150 MB · limit 4.0 GB')).toBeInTheDocument();
    expect(screen.getByText('1023 B')).toBeInTheDocument();

    const gpu = screen.getByRole('article', { name: 'gpu-01' });
    expect(within(gpu).getByText('3 errors')).toBeInTheDocument();
    expect(within(gpu).getByText('180 / 413')).toBeInTheDocument();
    expect(within(gpu).getByText('41.3')).toBeInTheDocument();
    // A cache reading above 1 is shown as it is, and fills the meter.
    expect(within(gpu).getByText('130%')).toBeInTheDocument();
    expect(within(gpu).getByRole('meter', { name: 'KV cache' })).toHaveAttribute('aria-valuenow', '100');
    expect(within(gpu).getByText('upstream timed out')).toBeInTheDocument();
    expect(within(screen.getByRole('article', { name: 'cpu-pool' })).getByText('This node publishes no engine metrics.')).toBeInTheDocument();
  });

  it('offers a retry when the first load fails, and shows the metrics it then gets', async () => {
    let fail = true;
    const server = fakeServer({
      'GET /admin/system/metrics': () => {
        if (fail) throw { status: 400, detail: 'no metrics' };
        return { ...metrics, endpoints: [] };
      },
    });
    renderAt('/', <ServerPage />);
    expect(await screen.findByText('Server metrics are unavailable')).toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No endpoints')).toBeInTheDocument();
    expect(server.of('GET', '/admin/system/metrics').length).toBeGreaterThanOrEqual(2);
  });
});
