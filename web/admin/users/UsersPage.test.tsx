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
});
