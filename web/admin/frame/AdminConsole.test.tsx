import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { AdminConsole } from './AdminConsole';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const routes = [{ path: '/admin/*', element: <AdminConsole /> }];

function mount(path: string) {
  // Pages may load: answer slowly enough not to matter, never with an error.
  fakeServer({});
  return renderAt(path, routes);
}

describe('AdminConsole', () => {
  it.each(['/admin', '/admin/', '/admin/no-such-section'])('%s is replaced by /admin/setup', async (path) => {
    const { router } = mount(path);
    await waitFor(() => expect(router.state.location.pathname).toBe('/admin/setup'));
    // Replaced, not pushed: Back does not return to the intermediate address.
    expect(router.state.historyAction).toBe('REPLACE');
    expect(screen.getByRole('tab', { name: 'Setup', selected: true })).toBeInTheDocument();
  });

  it('shows only the group row for the single-section settings group, both rows elsewhere', async () => {
    const { router } = mount('/admin/settings');
    expect(await screen.findByRole('tab', { name: 'Settings', selected: true })).toBeInTheDocument();
    expect(screen.getAllByRole('tablist')).toHaveLength(1);

    await router.navigate('/admin/endpoints');
    await waitFor(() => expect(screen.getAllByRole('tablist')).toHaveLength(2));
    expect(screen.getByRole('tab', { name: 'Models', selected: true })).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: 'Endpoints', selected: true })).toBeInTheDocument();
  });

  it('a knowledge base address selects the knowledge section and group', async () => {
    mount('/admin/knowledge/kb-42');
    const groups = await screen.findByRole('tablist', { name: 'Administration' });
    expect(within(groups).getByRole('tab', { selected: true })).toHaveTextContent('Knowledge');
    const sections = screen.getByRole('tablist', { name: 'Knowledge' });
    expect(within(sections).getByRole('tab', { selected: true })).toHaveTextContent('Knowledge');
  });

  it('choosing a group opens its first section, choosing a section opens it', async () => {
    const { router } = mount('/admin/setup');
    fireEvent.click(await screen.findByRole('tab', { name: 'Access' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/admin/users'));
    fireEvent.click(screen.getByRole('tab', { name: 'Roles' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/admin/roles'));
  });
});
