import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { Dialog } from './Dialog';

void initI18n();

function Harness({ dismissible = true, onKeyOutside }: { dismissible?: boolean; onKeyOutside?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div onKeyDown={onKeyOutside}>
      <button type="button" onClick={() => setOpen(true)}>Open</button>
      <Dialog open={open} onClose={() => setOpen(false)} title="Rename" dismissible={dismissible}>
        <input aria-label="Title" />
      </Dialog>
    </div>
  );
}

const frame = () => act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));

describe('Dialog', () => {
  it('focuses the first focusable element, closes on Escape without passing it on, and returns focus', async () => {
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    render(<Harness />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    await frame();
    expect(screen.getByRole('dialog', { name: 'Rename' })).toBeInTheDocument();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));

    fireEvent.keyDown(screen.getByLabelText('Title'), { key: 'Escape' });
    expect(outside).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument(), { timeout: 5000 });
    expect(document.activeElement).toBe(opener);
    window.removeEventListener('keydown', outside);
  });

  it('closes on a click on the scrim but not on a click inside', async () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.pointerDown(dialog);
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    const scrim = document.querySelector('.ui-dialog-scrim')!;
    fireEvent.pointerDown(scrim);
    fireEvent.click(scrim);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument(), { timeout: 5000 });
  });

  it('ignores Escape and the scrim when not dismissible', async () => {
    render(<Harness dismissible={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    const scrim = document.querySelector('.ui-dialog-scrim')!;
    fireEvent.pointerDown(scrim);
    fireEvent.click(scrim);
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});
