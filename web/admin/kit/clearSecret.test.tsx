// A stored secret of a record (an endpoint's API key, a connector's password) can be removed, not only replaced.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { EndpointsPage } from '../endpoints';
import { ConnectorsPage } from '../connectors';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const endpoint = {
  id: 'e1', name: 'gpu-01', base_url: 'http://10.0.0.5:8000/v1', api_key_set: true, enabled: true, weight: 1,
  request_overrides: null, healthy: null, last_checked_at: null, last_error: null, models: [],
};
const connector = {
  id: 'c1', kind: 'smb', name: 'Finance', kb_id: 'kb1', host: 'files', share: 'dept', path: '', domain: '',
  username: 'svc', password_set: true, schedule_minutes: 0, include_globs: [], exclude_globs: [], max_file_mb: 50,
  delete_missing: false, enabled: true, last_run_at: null, last_status: null, last_error: null,
};

const CASES: { name: string; page: ReactNode; row: string; field: string; write: string; routes: Record<string, unknown> }[] = [
  {
    name: 'endpoint API key', page: <EndpointsPage />, row: 'gpu-01', field: 'api_key', write: 'PATCH /admin/endpoints/e1',
    routes: { 'GET /admin/endpoints': { items: [endpoint] } },
  },
  {
    name: 'connector password', page: <ConnectorsPage />, row: 'Finance', field: 'password', write: 'PATCH /admin/connectors/c1',
    routes: { 'GET /admin/connectors': { items: [connector] }, 'GET /kb': { items: [{ id: 'kb1', name: 'Policies' }] },
      'GET /admin/connectors/c1/runs': { items: [] } },
  },
];

describe('clearing a stored secret', () => {
  it.each(CASES)('the $name is sent as null after Clear, and kept after Clear then Keep', async ({ page, row, field, write, routes }) => {
    const [method, path] = write.split(' ');
    const server = fakeServer({ ...routes, [write]: {} });
    renderAt('/', page);
    const openSheet = async () => {
      fireEvent.click(await screen.findByText(row));
      return screen.findByRole('dialog');
    };

    let sheet = await openSheet();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Clear' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Keep stored value' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(server.of(method, path)).toHaveLength(1));
    expect(server.of(method, path)[0].body).not.toHaveProperty(field);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    sheet = await openSheet();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Clear' }));
    expect(within(sheet).getByText('Cleared when you save')).toBeInTheDocument();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(server.of(method, path)).toHaveLength(2));
    expect(server.of(method, path)[1].body).toMatchObject({ [field]: null });
  });
});
