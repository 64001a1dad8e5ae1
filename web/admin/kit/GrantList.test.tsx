import { beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { GrantList } from './GrantList';

beforeAll(() => loadNamespace('admin'));

const options = [{ value: 'm-a', label: 'Model A' }, { value: 'm-b', label: 'Model B' }];

function draw(value: string[], pending = false) {
  const onChange = vi.fn();
  render(<GrantList label="Models" ofText=" of " options={options} value={value} onChange={onChange} pending={pending} />);
  return onChange;
}

describe('GrantList', () => {
  it('shows a chosen value that is no longer offered as a ticked row of its own, which removes it', () => {
    const onChange = draw(['gone', 'm-a']);
    expect(screen.getByText('2 of 3')).toBeInTheDocument();
    const unknown = screen.getByRole('checkbox', { name: 'unknown: gone' });
    expect(unknown).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Model A' })).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Model B' })).not.toBeChecked();
    fireEvent.click(unknown);
    expect(onChange).toHaveBeenCalledWith(['m-a']);
  });

  it('with nothing offered any more, every chosen value can still be seen and removed', () => {
    render(<GrantList label="Departments" ofText=" of " options={[]} value={['d-gone']} onChange={vi.fn()} />);
    expect(screen.getByRole('checkbox', { name: 'unknown: d-gone' })).toBeChecked();
    expect(screen.queryByText('Nothing to grant yet.')).toBeNull();
  });

  it('does not call values unknown while the options load', () => {
    draw(['m-a', 'later'], true);
    expect(screen.queryByText(/unknown:/)).toBeNull();
  });
});
