import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { CompliancePage } from './CompliancePage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

describe('CompliancePage', () => {
  it('puts a workspace default in front of a list without one and sends it on save', async () => {
    const server = fakeServer({
      'GET /admin/retention/policies': { items: [{ department_id: 'd2', conversations_days: 5, attachments_days: 0, audit_pseudonymize_days: 0 }] },
      'GET /admin/departments': { items: [{ id: 'd1', name: 'Ops', instructions: '' }, { id: 'd2', name: 'Risk', instructions: '' }] },
      'GET /admin/retention/runs': { items: [] },
      'PUT /admin/retention/policies': (call: { body: unknown }) => call.body,
    });
    renderAt('/', <CompliancePage />);
    const days = await screen.findByLabelText('Conversations (days) — Workspace default');
    fireEvent.change(days, { target: { value: '2.7' } });
    fireEvent.change(screen.getByLabelText('Attachments (days) — Risk'), { target: { value: '-1' } });
    fireEvent.change(screen.getByLabelText('Add department policy'), { target: { value: 'd1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add department policy' }));
    expect(await screen.findByText('Every department already has its own policy.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Save policies' }));
    expect(await screen.findByText('Retention policies saved')).toBeInTheDocument();
    expect(server.of('PUT', '/admin/retention/policies')[0].body).toEqual({
      items: [
        { department_id: null, conversations_days: 2, attachments_days: 0, audit_pseudonymize_days: 0 },
        { department_id: 'd2', conversations_days: 5, attachments_days: 0, audit_pseudonymize_days: 0 },
        { department_id: 'd1', conversations_days: 0, attachments_days: 0, audit_pseudonymize_days: 0 },
      ],
    });
  });

  it('keeps a days field empty while it is typed in and shows the stored number once left', async () => {
    fakeServer({
      'GET /admin/retention/policies': { items: [{ department_id: null, conversations_days: 30, attachments_days: 0, audit_pseudonymize_days: 0 }] },
      'GET /admin/departments': { items: [] },
      'GET /admin/retention/runs': { items: [] },
    });
    renderAt('/', <CompliancePage />);
    const days = await screen.findByLabelText('Conversations (days) — Workspace default');
    fireEvent.change(days, { target: { value: '' } });
    expect(days).toHaveValue(null);
    fireEvent.change(days, { target: { value: '45' } });
    expect(days).toHaveValue(45);
    fireEvent.change(days, { target: { value: '' } });
    fireEvent.blur(days);
    expect(days).toHaveValue(0);
  });

  it('asks before a run, stating what a dry run counts, and starts nothing when cancelled', async () => {
    const server = fakeServer({
      'GET /admin/retention/policies': { items: [] },
      'GET /admin/departments': { items: [] },
      'GET /admin/retention/runs': { items: [] },
      'POST /admin/retention/run': () => (requestedDryRun()
        ? { conversations_deleted: 12, attachments_deleted: 3, audit_pseudonymized: 40 }
        : { id: 'run-1', status: 'ok' }),
    });
    renderAt('/', <CompliancePage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Run now' }));
    const dialog = await screen.findByRole('dialog', { name: 'Run retention now?' });
    await within(dialog).findByText('12');
    expect(within(dialog).getByText('Conversations').parentElement).toHaveTextContent('12');
    expect(within(dialog).getByText('Pseudonymized').parentElement).toHaveTextContent('40');
    expect(runs()).toEqual([]);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(runs()).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Run now' }));
    const again = await screen.findByRole('dialog', { name: 'Run retention now?' });
    await within(again).findByText('12');
    fireEvent.click(within(again).getByRole('button', { name: 'Run now' }));
    expect(await screen.findByText('Retention run started')).toBeInTheDocument();
    expect(runs()).toHaveLength(1);
    expect(server.of('POST', '/admin/retention/run')).toHaveLength(3);
  });
});

/** Whether the newest request asked for a dry run. */
function requestedDryRun(): boolean {
  const calls = vi.mocked(fetch).mock.calls;
  return new URL(String(calls[calls.length - 1][0])).searchParams.get('dry_run') === 'true';
}

/** Run requests that were not dry runs: those that would remove data. */
function runs(): URL[] {
  return vi.mocked(fetch).mock.calls.map(([input]) => new URL(String(input)))
    .filter((u) => u.pathname.endsWith('/admin/retention/run') && u.searchParams.get('dry_run') !== 'true');
}
