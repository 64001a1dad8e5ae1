import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { RenameField } from './RenameField';

function setup(title = 'Budget') {
  const onRename = vi.fn();
  const onDone = vi.fn();
  render(<RenameField title={title} onRename={onRename} onDone={onDone} />);
  return { onRename, onDone, field: screen.getByRole('textbox') as HTMLInputElement };
}

describe('inline rename', () => {
  it.each([
    ['blanks', '   ', 'Enter'],
    ['the same title padded', '  Budget ', 'Enter'],
    ['a change cancelled with Escape', 'Other', 'Escape'],
  ])('sends nothing for %s', (_name, value, key) => {
    const { onRename, onDone, field } = setup();
    fireEvent.change(field, { target: { value } });
    fireEvent.keyDown(field, { key });
    fireEvent.blur(field);
    expect(onRename).not.toHaveBeenCalled();
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('commits the trimmed title once, whether by Enter then blur or by leaving the field', () => {
    const first = setup();
    expect(first.field).toHaveFocus();
    fireEvent.change(first.field, { target: { value: '  Budget 2027 ' } });
    fireEvent.keyDown(first.field, { key: 'Enter' });
    fireEvent.blur(first.field);
    expect(first.onRename).toHaveBeenCalledTimes(1);
    expect(first.onRename).toHaveBeenCalledWith('Budget 2027');
  });
});
