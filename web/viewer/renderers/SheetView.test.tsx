import { beforeAll, describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { SheetView } from './SheetView';

beforeAll(() => initI18n());

const sheet = (name: string, body: number, truncated = false) => ({
  name,
  truncated,
  rows: [['Name', 'Amount'], ...Array.from({ length: body }, (_, i) => [`row ${i + 1}`, String(i)])],
});

describe('SheetView', () => {
  it('shows the truncation line only on the cut sheet of a workbook', () => {
    render(<SheetView sheets={[sheet('One', 2), sheet('Two', 5, true), sheet('Three', 1)]} />);
    const notice = 'This sheet was cut at the preview row limit.';
    expect(screen.getByRole('tablist', { name: 'Sheets' })).toBeInTheDocument();
    expect(screen.queryByText(notice)).toBeNull();
    expect(screen.getByText('2 rows')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('tab', { name: 'Two' }));
    expect(screen.getByText(notice)).toBeInTheDocument();
    expect(screen.getByText('5 rows')).toBeInTheDocument();
    expect(screen.getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['Name', 'Amount']);

    fireEvent.click(screen.getByRole('tab', { name: 'Three' }));
    expect(screen.queryByText(notice)).toBeNull();
  });

  it('keeps the selection on the last sheet when the workbook shrinks', () => {
    const view = render(<SheetView sheets={[sheet('One', 1), sheet('Two', 3)]} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Two' }));
    view.rerender(<SheetView sheets={[sheet('Only', 4)]} />);
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getByText('4 rows')).toBeInTheDocument();
  });

  it('shows nothing without sheets', () => {
    const { container } = render(<SheetView sheets={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});
