import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { UsersPage } from './UsersPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const user = (n: number) => ({
  id: `user-${String(n).padStart(12, '0')}`, username: `user${n}`, display_name: `User ${n}`,
  role: { id: 'r1', name: 'Analyst', is_admin: false }, department: null, is_active: true, legal_hold: false, last_login_at: null,
});

describe('UsersPage', () => {
  it('searches once typing pauses, from the first page, and deactivates with is_active alone', async () => {
    const server = fakeServer({
      'GET /admin/users': () => ({ items: [user(1)], total: 25 }),
      'GET /admin/roles': { items: [] },
      'GET /admin/departments': { items: [] },
      'PATCH /admin/users/user-000000000001': () => user(1),
    });
    renderAt('/', <UsersPage />);
    await screen.findByText('1–10 of 25');
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText('11–20 of 25');
    fireEvent.change(screen.getByRole('textbox', { name: 'Search by name or id…' }), { target: { value: ' ada ' } });
    // Nothing is asked while the typing may go on.
    const urls = () => vi.mocked(fetch).mock.calls.map(([input]) => new URL(String(input)));
    expect(urls().some((u) => u.searchParams.get('q') === 'ada')).toBe(false);
    await waitFor(() => expect(urls().some((u) => u.searchParams.get('q') === 'ada')).toBe(true));
    const request = urls().find((u) => u.searchParams.get('q') === 'ada')!;
    expect(request.searchParams.get('offset')).toBe('0');

    fireEvent.click(within(screen.getByRole('table')).getByRole('button', { name: 'Deactivate' }));
    await screen.findByText('User deactivated');
    expect(server.of('PATCH', '/admin/users/user-000000000001')[0].body).toEqual({ is_active: false });
  });

  it('steps back a page when deleting left the one shown empty', async () => {
    let total = 11;
    const server = fakeServer({
      'GET /admin/users': () => {
        const offset = Number(new URL(String(vi.mocked(fetch).mock.calls.at(-1)![0])).searchParams.get('offset'));
        return { items: Array.from({ length: Math.max(0, Math.min(10, total - offset)) }, (_, i) => user(offset + i + 1)), total };
      },
      'GET /admin/roles': { items: [] },
      'GET /admin/departments': { items: [] },
      'DELETE /admin/users/user-000000000011': () => { total = 10; return null; },
    });
    renderAt('/', <UsersPage />);
    await screen.findByText('1–10 of 11');
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText('11–11 of 11');
    fireEvent.click(await screen.findByRole('button', { name: 'Delete user11' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('1–10 of 10')).toBeInTheDocument();
    expect(screen.getByText('user10')).toBeInTheDocument();
    expect(server.of('DELETE', '/admin/users/user-000000000011')).toHaveLength(1);
  });

  it('keeps what was typed in a new user while the roles arrive, and gives the first role', async () => {
    let answerRoles: (() => void) | null = null;
    const roles = new Promise<void>((resolve) => { answerRoles = resolve; });
    const server = fakeServer({
      'GET /admin/users': { items: [], total: 0 },
      'GET /admin/roles': async () => {
        await roles;
        return { items: [{ id: 'r1', name: 'Analyst', is_admin: false }, { id: 'r2', name: 'Ops', is_admin: false }] };
      },
      'GET /admin/departments': { items: [] },
      'POST /admin/users': () => user(1),
    });
    renderAt('/', <UsersPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'New user' }));
    const username = await screen.findByRole('textbox', { name: 'Username' });
    fireEvent.change(username, { target: { value: 'a.petrova' } });
    answerRoles!();
    expect(await screen.findByRole('option', { name: 'Analyst' })).toBeInTheDocument();
    expect(username).toHaveValue('a.petrova');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(server.of('POST', '/admin/users')).toHaveLength(1));
    expect(server.of('POST', '/admin/users')[0].body).toMatchObject({ username: 'a.petrova', role_id: 'r1' });
  });

  it('draws a legal hold answer only on the sheet of the user it was for', async () => {
    let answerHold: (() => void) | null = null;
    const server = fakeServer({
      'GET /admin/users': { items: [user(1), user(2)], total: 2 },
      'GET /admin/roles': { items: [] },
      'GET /admin/departments': { items: [] },
      'POST /admin/users/user-000000000001/legal-hold': () => new Promise((resolve) => { answerHold = () => resolve(null); }),
    });
    renderAt('/', <UsersPage />);
    fireEvent.click(await screen.findByText('user1'));
    fireEvent.click(await screen.findByRole('switch', { name: /Legal hold/ }));
    await waitFor(() => expect(server.of('POST', '/admin/users/user-000000000001/legal-hold')).toHaveLength(1));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByText('user2'));
    const hold = await within(await screen.findByRole('dialog')).findByRole('switch', { name: /Legal hold/ });
    answerHold!();
    expect(await screen.findByText('Legal hold placed')).toBeInTheDocument();
    expect(hold).not.toBeChecked();
    expect(screen.getByRole('button', { name: 'Erase' })).toBeEnabled();
  });
});

