import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { UsagePage } from './UsagePage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const counts = { requests: 1234, prompt_tokens: 5, completion_tokens: 6, reasoning_tokens: 0, tool_calls: 1, errors: 2 };

describe('UsagePage', () => {
  it('reads the location, falls back to department for an unknown grouping, and writes changes back', async () => {
    const server = fakeServer({
      'GET /admin/usage': { rows: [{ key: '', label: '', ...counts }], totals: counts },
      'GET /admin/usage/summary': { rows: [{ key: 'a', label: '2026-03-01', requests: 0 }, { key: 'b', label: '2026-03-02', requests: 1 }] },
    });
    const { router } = renderAt('/admin/usage?group_by=week&from=2026-03-01&to=2026-03-31', <UsagePage />);
    expect(await screen.findByText('No department')).toBeInTheDocument();
    expect(screen.getAllByText('1,234')).toHaveLength(2);  // the row and the total
    expect(screen.getByRole('img', { name: '2026-03-01: 0 requests' })).toHaveAttribute('height', '2');
    expect(screen.getByRole('img', { name: '2026-03-02: 1 request' })).toHaveAttribute('height', '118');

    const fetched = vi.mocked(fetch).mock.calls.map(([url]) => new URL(String(url)));
    const table = fetched.find((u) => u.pathname.endsWith('/admin/usage'))!;
    expect(Object.fromEntries(table.searchParams)).toEqual({ from: '2026-03-01', to: '2026-03-31', group_by: 'department' });

    fireEvent.change(screen.getByLabelText('Group by'), { target: { value: 'model' } });
    await waitFor(() => expect(router.state.location.search).toBe('?group_by=model&from=2026-03-01&to=2026-03-31'));
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '' } });
    await waitFor(() => expect(router.state.location.search).toBe('?group_by=model&to=2026-03-31'));
    await waitFor(() => expect(server.of('GET', '/admin/usage').length).toBeGreaterThanOrEqual(2));
  });
});
