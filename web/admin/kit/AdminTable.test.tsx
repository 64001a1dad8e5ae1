import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { AdminTable, WINDOWED_FROM } from './AdminTable';
import type { AdminColumn } from './tableParts';

interface Line { id: number; name: string }
const lines = (count: number): Line[] => Array.from({ length: count }, (_, id) => ({ id, name: `line ${id}` }));
const columns: AdminColumn<Line>[] = [
  { key: 'name', header: 'Name', grow: true, render: (l) => l.name },
  { key: 'act', header: 'Action', render: (l) => <button type="button">open {l.id}</button> },
];

// jsdom lays nothing out: the scrolling box is given a height and every row and header the height of a line.
const BOX = 400;
const LINE = 40;
const saved = {
  client: Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!,
  offset: Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight')!,
  scroll: Object.getOwnPropertyDescriptor(Element.prototype, 'scrollHeight')!,
};
beforeAll(() => {
  Object.defineProperty(Element.prototype, 'clientHeight', {
    configurable: true,
    get(this: Element) { return this.classList.contains('admin-table') ? BOX : 0; },
  });
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get(this: HTMLElement) { return this.tagName === 'TR' || this.tagName === 'THEAD' ? LINE : 0; },
  });
  // The box holds more than it shows (the sum of its gaps and rows).
  Object.defineProperty(Element.prototype, 'scrollHeight', {
    configurable: true,
    get(this: Element) { return this.classList.contains('admin-table') ? gapHeight(this) + this.querySelectorAll('tr').length * LINE : 0; },
  });
});
afterAll(() => {
  Object.defineProperty(Element.prototype, 'clientHeight', saved.client);
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', saved.offset);
  Object.defineProperty(Element.prototype, 'scrollHeight', saved.scroll);
});

function draw(count: number) {
  render(<AdminTable caption="Lines" columns={columns} rows={lines(count)} rowKey={(l) => l.id}
    footer={<><th scope="row">Total</th><td>{count}</td></>} />);
  const table = screen.getByRole('table', { name: 'Lines' });
  const box = table.parentElement!;
  // Rows assistive technology is shown: the header, the drawn records and the closing row (gaps are hidden).
  const shown = () => within(table).getAllByRole('row');
  const records = () => shown().filter((r) => r.closest('tbody'));
  const scrollTo = (top: number) => act(() => {
    box.scrollTop = top;
    fireEvent.scroll(box);
  });
  return { table, box, shown, records, scrollTo };
}

const gapHeight = (table: Element) => [...table.querySelectorAll<HTMLElement>('.admin-table__gap td')]
  .reduce((sum, td) => sum + parseFloat(td.style.height), 0);

describe('AdminTable', () => {
  it('draws a long table as a window of rows while telling assistive technology the whole count', () => {
    const count = 2000;
    const { table, shown, records } = draw(count);
    // Header, every record and the totals row.
    expect(table).toHaveAttribute('aria-rowcount', String(count + 2));
    expect(records().length).toBeLessThan(40);
    expect(records()[0]).toHaveAttribute('aria-rowindex', '2');
    expect(shown()[0]).toHaveAttribute('aria-rowindex', '1');
    expect(shown().at(-1)).toHaveAttribute('aria-rowindex', String(count + 2));
    // The rows left out still take their room (at an estimate until drawn), so the scroll bar stands for the whole list.
    expect(gapHeight(table) + records().length * LINE).toBeCloseTo(count * LINE, -4);
    expect(screen.queryByText('line 1500')).not.toBeInTheDocument();
  });

  it('reveals the rows scrolled to, each at its place in the whole table', () => {
    const { table, box, records, scrollTo } = draw(2000);
    expect(box).toHaveAttribute('tabindex', '0');  // the box is reached and scrolled from the keyboard
    const places = () => records().map((r) => [Number(r.getAttribute('aria-rowindex')), r.textContent] as const);
    scrollTo(1500 * LINE);
    expect(screen.queryByText('line 0')).not.toBeInTheDocument();
    const drawn = places();
    expect(drawn.length).toBeLessThan(40);
    expect(drawn[0][0]).toBeGreaterThan(1400);
    for (const [index, text] of drawn) expect(text).toBe(`line ${index - 2}open ${index - 2}`);
    expect(gapHeight(table) + records().length * LINE).toBeCloseTo(2000 * LINE, -4);
    // Scrolling past the end shows the last row.
    scrollTo(3000 * LINE);
    expect(screen.getByText('line 1999').closest('tr')).toHaveAttribute('aria-rowindex', '2001');
  });

  it('keeps the row that holds the focus while it scrolls out of view', () => {
    const { records, scrollTo } = draw(2000);
    const button = screen.getByRole('button', { name: 'open 3' });
    act(() => button.focus());
    scrollTo(1200 * LINE);
    expect(screen.queryByText('line 10')).not.toBeInTheDocument();
    expect(button).toBeInTheDocument();
    expect(document.activeElement).toBe(button);
    // The kept row sits apart from the window, with gaps on both sides of it.
    const indexes = records().map((r) => Number(r.getAttribute('aria-rowindex')));
    expect(indexes[0]).toBe(5);
    expect(indexes[1]).toBeGreaterThan(1000);
    act(() => button.blur());
    expect(screen.queryByRole('button', { name: 'open 3' })).not.toBeInTheDocument();
  });

  it('draws every row of a short table', () => {
    const { table, records } = draw(WINDOWED_FROM);
    expect(records()).toHaveLength(WINDOWED_FROM);
    expect(table).not.toHaveAttribute('aria-rowcount');
    expect(table.querySelector('.admin-table__gap')).toBeNull();
  });
});
