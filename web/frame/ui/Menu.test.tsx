import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Menu } from './Menu';

function renderMenu(onSelect = vi.fn()) {
  render(
    <div>
      <button type="button">Elsewhere</button>
      <Menu
        label="Conversation actions"
        items={[
          { id: 'rename', label: 'Rename', hint: 'F2' },
          { id: 'owner', label: 'Owner only', disabled: true },
          { id: 'delete', label: 'Delete', danger: true, separatorBefore: true },
        ]}
        onSelect={onSelect}
        trigger={(props) => <button type="button" {...props}>Actions</button>}
      />
    </div>,
  );
  return { onSelect, trigger: screen.getByRole('button', { name: 'Actions' }) };
}

const gone = () => waitFor(() => expect(screen.queryByRole('menu')).not.toBeInTheDocument(), { timeout: 5000 });

describe('Menu', () => {
  it('lists its items with separators and danger style, and reports the chosen one', async () => {
    const { onSelect, trigger } = renderMenu();
    fireEvent.click(trigger);
    expect(trigger).toHaveAttribute('aria-expanded', 'true');
    const menu = screen.getByRole('menu', { name: 'Conversation actions' });
    expect(menu.querySelectorAll('[role="separator"]')).toHaveLength(1);
    expect(screen.getByRole('menuitem', { name: 'Owner only' })).toBeDisabled();
    expect(screen.getByRole('menuitem', { name: 'Delete' })).toHaveClass('ui-menu__item--danger');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(onSelect).toHaveBeenCalledWith('delete');
    await gone();
    expect(document.activeElement).toBe(trigger);
  });

  it('closes on Escape, returning focus, and on a press outside but not on its trigger', async () => {
    const { onSelect, trigger } = renderMenu();
    fireEvent.click(trigger);
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'Delete' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await gone();
    expect(document.activeElement).toBe(trigger);

    fireEvent.click(trigger);
    fireEvent.pointerDown(trigger);
    expect(screen.getByRole('menu')).toBeInTheDocument();
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Elsewhere' }));
    await gone();
    expect(onSelect).not.toHaveBeenCalled();
  });
});
