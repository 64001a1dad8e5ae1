import { beforeAll, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { createMemoryRouter, Outlet, RouterProvider } from 'react-router';
import { initI18n } from '@/i18n';
import { withErrorBoundary } from './routes';

beforeAll(async () => {
  await initI18n();
});

function Broken(): never {
  throw new TypeError('Cannot read properties of undefined');
}

describe('route error boundary', () => {
  it('one route that fails to draw shows an error in its place; the frame around it stays', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const router = createMemoryRouter(
      [{ element: <div><nav>Sidebar</nav><Outlet /></div>, children: [{ path: 'skills', element: <Broken /> }] }].map(withErrorBoundary),
      { initialEntries: ['/skills'] },
    );
    render(<RouterProvider router={router} />);
    expect(await screen.findByText('This page could not be shown')).toBeInTheDocument();
    expect(screen.getByText('Sidebar')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload the page' })).toBeInTheDocument();
  });
});
