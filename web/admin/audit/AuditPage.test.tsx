import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { AuditPage } from './AuditPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const entry = (i: number) => ({ id: `a${i}`, ts: '2026-12-14T10:00:00Z', user: null, kind: 'login', summary: `s${i}`, details: {} });

describe('AuditPage', () => {
  it('a new kind on a later page asks for the first page and leaves the offset out of the location', async () => {
    const server = fakeServer({
      'GET /admin/audit': { items: [entry(1)], total: 130 },
      'GET /admin/users': { items: [], total: 0 },
      'GET /admin/settings': {},
      'GET /admin/audit/sinks/status': { sinks: [] },
    });
    const { router } = renderAt('/admin/audit?offset=100&q=x', <AuditPage />);
    expect(await screen.findByText('101–130 of 130')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Kind'), { target: { value: 'admin_action' } });
    await waitFor(() => expect(router.state.location.search).toBe('?q=x&kind=admin_action'));
    expect(router.state.historyAction).toBe('REPLACE');
    await waitFor(() => expect(server.of('GET', '/admin/audit')).toHaveLength(2));
    // Sent exactly the set filters, 50 per page, from the start.
    expect(vi.mocked(fetch).mock.calls.map(([url]) => String(url)).filter((u) => u.includes('/admin/audit?')).at(-1))
      .toBe('http://vesk.test/api/v1/admin/audit?kind=admin_action&q=x&limit=50&offset=0');
  });

  it('saves only the edited delivery fields; "Change" without typing sends no token', async () => {
    const server = fakeServer({
      'GET /admin/audit': { items: [], total: 0 },
      'GET /admin/users': { items: [], total: 0 },
      'GET /admin/settings': { audit_syslog_url: 'udp://old:514', audit_hec_token_set: true },
      'GET /admin/audit/sinks/status': { sinks: [] },
      'PATCH /admin/settings': null,
      'POST /admin/audit/sinks/test': { results: [] },
    });
    renderAt('/admin/audit', <AuditPage />);
    expect(await screen.findByText('No sink configured — entries stay in this Vesk only.')).toBeInTheDocument();
    const save = screen.getByRole('button', { name: 'Save delivery' });
    expect(save).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(save).toBeEnabled();
    fireEvent.change(screen.getByLabelText('Syslog URL'), { target: { value: 'tcp://siem:6514' } });
    fireEvent.click(save);
    expect(await screen.findByText('Delivery settings saved')).toBeInTheDocument();
    expect(server.of('PATCH', '/admin/settings')[0].body).toEqual({ audit_syslog_url: 'tcp://siem:6514' });

    // With no sink configured the test still reports success, with nothing to list.
    fireEvent.click(screen.getByRole('button', { name: 'Send test event' }));
    expect(await screen.findByText('Test event sent')).toBeInTheDocument();
  });

  it('shows the chain head it verified, and says when an earlier head is no longer on the chain', async () => {
    const hash = 'ab'.repeat(32);
    const answers = [
      { ok: true, checked: 3, last_hash: 'c'.repeat(64), head: { seq: 3, hash: 'c'.repeat(64) } },
      // Cut back to one entry: intact in itself, but the head seen before is gone.
      { ok: false, checked: 1, last_hash: 'd'.repeat(64), head: { seq: 1, hash: 'd'.repeat(64) },
        earlier_head: { seq: 3, hash, on_chain: false } },
    ];
    fakeServer({
      'GET /admin/audit': { items: [], total: 0 },
      'GET /admin/users': { items: [], total: 0 },
      'GET /admin/settings': {},
      'GET /admin/audit/sinks/status': { sinks: [] },
      'GET /admin/audit/verify': () => answers.shift(),
    });
    renderAt('/admin/audit', <AuditPage />);
    const verifyButton = await screen.findByRole('button', { name: 'Verify chain' });
    const verifyUrls = () => vi.mocked(fetch).mock.calls.map(([url]) => String(url)).filter((u) => u.includes('/audit/verify'));
    fireEvent.click(verifyButton);
    expect(await screen.findByText('Chain head: entry 3')).toBeInTheDocument();
    expect(verifyUrls()).toEqual(['http://vesk.test/api/v1/admin/audit/verify']);

    fireEvent.change(screen.getByLabelText('Earlier head: entry'), { target: { value: '3' } });
    fireEvent.change(screen.getByLabelText('Earlier head: hash'), { target: { value: 'not a hash' } });
    expect(screen.getByText('Give the entry number and its 64-character hash.')).toBeInTheDocument();
    expect(verifyButton).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Earlier head: hash'), { target: { value: ` ${hash.toUpperCase()} ` } });
    fireEvent.click(verifyButton);
    expect(await screen.findByText('The earlier head, entry 3, is no longer on the chain: entries were removed or rewritten.'))
      .toBeInTheDocument();
    expect(verifyUrls().at(-1)).toBe(`http://vesk.test/api/v1/admin/audit/verify?head_seq=3&head_hash=${hash}`);
    expect(screen.getByText('Chain head: entry 1')).toBeInTheDocument();
    expect(screen.queryByText(/Chain broken|Chain intact/)).not.toBeInTheDocument();
  });

  it('shows a refused address by its field, and what still waits for a collector as pending, not dropped', async () => {
    const message = 'Enter a tcp://, udp:// or tls:// address with a port, for example tls://10.0.0.9:6514, or leave the field empty';
    fakeServer({
      'GET /admin/audit': { items: [], total: 0 },
      'GET /admin/users': { items: [], total: 0 },
      'GET /admin/settings': { audit_syslog_url: 'tcp://siem:6514' },
      'GET /admin/audit/sinks/status': {
        sinks: [{ name: 'syslog', enabled: true, delivered: 7, dropped: 0, pending: 3, last_error: 'Cannot connect to siem:6514' }],
      },
      'PATCH /admin/settings': () => {
        throw { status: 422, detail: [{ type: 'value_error', loc: ['body', 'audit_syslog_url'], msg: `Value error, ${message}` }] };
      },
    });
    renderAt('/admin/audit', <AuditPage />);
    const table = await screen.findByRole('table', { name: 'Delivery status of the collectors' });
    const [header, row] = within(table).getAllByRole('row');
    const cells = within(row).getAllByRole('cell').map((c) => c.textContent);
    const columns = within(header).getAllByRole('columnheader').map((c) => c.textContent);
    expect(cells[columns.indexOf('Pending')]).toBe('3');
    expect(cells[columns.indexOf('Dropped')]).toBe('0');

    const url = screen.getByLabelText('Syslog URL');
    fireEvent.change(url, { target: { value: 'file:///etc/passwd' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save delivery' }));
    expect(await screen.findByText('Could not save the delivery settings')).toBeInTheDocument();
    expect(url).toHaveAccessibleDescription(message);
    expect(url).toHaveValue('file:///etc/passwd');
  });

  it('offers every account as a user filter, however the server pages them, and searches once there are many', async () => {
    const accounts = Array.from({ length: 25 }, (_, i) => ({ id: `u${i + 1}`, username: `user${i + 1}`, display_name: i === 6 ? 'Ada Lovelace' : '' }));
    fakeServer({
      'GET /admin/audit': { items: [], total: 0 },
      // As the server does: ten a page unless asked otherwise, and at most 12 however many are asked for.
      'GET /admin/users': () => {
        const url = new URL(String(vi.mocked(fetch).mock.calls.at(-1)![0]));
        const limit = Math.min(12, Number(url.searchParams.get('limit') ?? 10));
        const offset = Number(url.searchParams.get('offset') ?? 0);
        return { items: accounts.slice(offset, offset + limit), total: accounts.length };
      },
      'GET /admin/settings': {},
      'GET /admin/audit/sinks/status': { sinks: [] },
    });
    const { router } = renderAt('/admin/audit', <AuditPage />);
    const select = await screen.findByLabelText('User');
    await waitFor(() => expect(within(select).getAllByRole('option')).toHaveLength(26));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Find a user…' }), { target: { value: 'LOVE' } });
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Everyone', 'user7']);
    fireEvent.change(select, { target: { value: 'u7' } });
    await waitFor(() => expect(router.state.location.search).toBe('?user_id=u7'));
  });
});

