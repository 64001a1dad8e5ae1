import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { runReset, useSession } from '@/session';
import { ViewerDialog } from './ViewerDialog';
import { useViewerStore } from './store';

beforeAll(() => initI18n());
beforeEach(() => {
  useSession.setState({ hydrated: true, url: 'http://vesk.test', token: 'tok' });
  vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
});
afterEach(() => {
  vi.unstubAllGlobals();
  act(() => useViewerStore.getState().close());
});

// The panel loads lazily; give it time on a busy machine.
const slow = { timeout: 5000 };

const renderDialog = () =>
  render(
    <QueryClientProvider client={new QueryClient()}>
      <ViewerDialog />
    </QueryClientProvider>,
  );

describe('ViewerDialog', () => {
  it('shows the item from the viewer store, named by its title', async () => {
    renderDialog();
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => useViewerStore.getState().show({ source: 'documents', id: 'q 3', title: 'Q3 plan' }));
    expect(await screen.findByRole('dialog', { name: 'Q3 plan' }, slow)).toBeInTheDocument();
    expect(await screen.findByRole('status', { name: 'Opening the document…' }, slow)).toBeInTheDocument();
  });

  it('opens the absolute viewer link in a new tab without opener', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    renderDialog();
    act(() => useViewerStore.getState().show({ source: 'documents', id: 'q 3' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Open in new tab' }, slow));
    expect(open).toHaveBeenCalledWith(
      `${window.location.origin}${window.location.pathname}#/viewer/documents/q%203`,
      '_blank',
      'noopener,noreferrer',
    );
  });

  it.each([
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['signing out', () => act(() => runReset())],
  ])('empties the store on %s', async (_, close) => {
    renderDialog();
    act(() => useViewerStore.getState().show({ source: 'files', id: '1' }));
    expect(await screen.findByRole('dialog', { name: 'Document' }, slow)).toBeInTheDocument();
    await screen.findByRole('button', { name: 'Close' }, slow);
    close();
    expect(useViewerStore.getState().current).toBeNull();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull(), { timeout: 2000 });
  });
});
