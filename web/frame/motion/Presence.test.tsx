import { useState, type ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { usePresence } from 'motion/react';
import { Presence } from './Presence';
import { EXIT_GRACE_MS } from './tokens';

/** An exit that never reports its end. */
function Stuck() {
  usePresence();
  return <div role="dialog" aria-label="stuck" />;
}

function Toggle({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen((o) => !o)}>toggle</button>
      <Presence>{open && children}</Presence>
    </>
  );
}

describe('Presence', () => {
  it('removes an element whose exit never reports its end once the grace has passed', async () => {
    render(<Toggle><Stuck key="s" /></Toggle>);
    fireEvent.click(screen.getByRole('button', { name: 'toggle' }));
    // Still leaving at first: the exit has its time.
    expect(screen.getByRole('dialog', { name: 'stuck' })).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument(), { timeout: EXIT_GRACE_MS * 3 });
  });

  it('shows an element again when it comes back while leaving, and keeps it', async () => {
    render(<Toggle><Stuck key="s" /></Toggle>);
    const toggle = screen.getByRole('button', { name: 'toggle' });
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    await act(() => new Promise((r) => setTimeout(r, EXIT_GRACE_MS * 1.5)));
    expect(screen.getAllByRole('dialog', { name: 'stuck' })).toHaveLength(1);
  });
});
