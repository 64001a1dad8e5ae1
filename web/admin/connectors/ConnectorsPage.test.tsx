import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import type { Connector } from '../api';
import { ConnectorsPage } from './ConnectorsPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const connector: Connector = {
  id: 'c1', kind: 'smb', name: 'Finance', kb_id: 'kb1', host: 'files', share: 'dept', path: '/a/b/', domain: '',
  username: 'svc', password_set: true, schedule_minutes: 0, include_globs: [], exclude_globs: [], max_file_mb: 50,
  delete_missing: false, enabled: true, last_run_at: null, last_status: null, last_error: null,
};
const routes = {
  'GET /admin/connectors': { items: [connector] },
  'GET /kb': { items: [{ id: 'kb1', name: 'Policies' }] },
  'GET /admin/connectors/c1/runs': { items: [] },
};

describe('ConnectorsPage', () => {
  it('tells a sync refused because one runs apart from other failures', async () => {
    let refusal = { status: 409, detail: 'A sync is already running for this connector' };
    fakeServer({ ...routes, 'POST /admin/connectors/c1/sync': () => { throw refusal; } });
    renderAt('/', <ConnectorsPage />);
    expect(await screen.findByText('\\\\files\\dept\\a\\b')).toBeInTheDocument();
    expect(screen.getByText('Policies')).toBeInTheDocument();
    const sync = screen.getByRole('button', { name: 'Sync now: Finance' });

    fireEvent.click(sync);
    const busy = await screen.findByText('A sync is already running for this connector');
    expect(busy.closest('[data-sonner-toast]')?.textContent).toBe('A sync is already running for this connector');

    refusal = { status: 500, detail: 'disk full' };
    await waitFor(() => expect(sync).toBeEnabled());
    fireEvent.click(sync);
    const failed = await screen.findByText('Could not start the sync');
    expect(failed.closest('[data-sonner-toast]')?.textContent).toContain('disk full');
  });

  it('saves an edit without the stored password unless a new one is typed', async () => {
    const server = fakeServer({
      ...routes,
      'PATCH /admin/connectors/c1': (call: { body: unknown }) => ({ ...connector, ...(call.body as object) }),
    });
    renderAt('/', <ConnectorsPage />);
    fireEvent.click(await screen.findByText('Finance'));
    const sheet = await screen.findByRole('dialog');
    fireEvent.change(within(sheet).getByLabelText('Include patterns'), { target: { value: ' **/*.pdf \r\n\r\n' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Connector updated')).toBeInTheDocument();
    const body = server.of('PATCH', '/admin/connectors/c1')[0].body as Record<string, unknown>;
    expect(body).not.toHaveProperty('password');
    expect(body.include_globs).toEqual(['**/*.pdf']);
    expect(body.path).toBe('/a/b/');
  });

  it('shows a failed run with its counts, the files it could not read and its error', async () => {
    const error = 'Cannot open \\\\files\\dept\\a\\b\\q1.pdf: the file server does not answer';
    fakeServer({
      ...routes,
      'GET /admin/connectors/c1/runs': {
        items: [
          { id: 'r2', started_at: new Date().toISOString(), status: 'error', error,
            stats: { added: 2, updated: 0, deleted: 0, skipped: 1, failed: 3 } },
          { id: 'r1', started_at: new Date().toISOString(), status: 'ok', error: null,
            stats: { added: 4, updated: 0, deleted: 0, skipped: 0 } },
        ],
      },
    });
    renderAt('/', <ConnectorsPage />);
    fireEvent.click(await screen.findByText('Finance'));
    const sheet = await screen.findByRole('dialog');
    const failedRun = (await within(sheet).findByText('2 added, 0 updated, 0 deleted, 1 skipped, 3 failed')).closest('tr');
    expect(failedRun).not.toBeNull();
    expect(within(failedRun as HTMLElement).getByText(error)).toBeInTheDocument();
    // A run recorded before failures were counted reads as it always did.
    expect(within(sheet).getByText('4 added, 0 updated, 0 deleted, 0 skipped')).toBeInTheDocument();
  });
});
