import { beforeAll, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { MemoryRouter, Outlet, useNavigate, useRoutes } from 'react-router';
import userEvent from '@testing-library/user-event';
import { initI18n } from '@/i18n';
import { withErrorBoundary } from './routes';

beforeAll(async () => {
  await initI18n();
});

function Broken(): never {
  throw new TypeError('Cannot read properties of undefined');
}

function Sidebar() {
  const navigate = useNavigate();
  return <nav><button type="button" onClick={() => navigate('/guide')}>Guide</button></nav>;
}

const table = [{
  element: <div><Sidebar /><Outlet /></div>,
  children: [{ path: 'skills', element: <Broken /> }, { path: 'guide', element: <p>Guide page</p> }],
}].map(withErrorBoundary);

function Routes() {
  return useRoutes(table);
}

describe('route error boundary', () => {
  it('one route that fails to draw shows an error in its place; the frame stays, and moving elsewhere clears it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    render(<MemoryRouter initialEntries={['/skills']}><Routes /></MemoryRouter>);
    expect(await screen.findByText('This page could not be shown')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload the page' })).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Guide' }));
    expect(await screen.findByText('Guide page')).toBeInTheDocument();
    expect(screen.queryByText('This page could not be shown')).not.toBeInTheDocument();
  });
});
