import type { Key, MouseEvent, ReactNode, Ref } from 'react';
import { cx } from '@/frame/ui';

// What both ways of drawing a console table share: its props, its header and its cells.

export interface AdminColumn<Row> {
  key: string;
  header: ReactNode;
  render: (row: Row) => ReactNode;
  align?: 'start' | 'end';
  mono?: boolean;
  width?: number | string;
  /** Takes the remaining width. */
  grow?: boolean;
}

export interface AdminTableProps<Row> {
  caption: string;
  columns: AdminColumn<Row>[];
  rows: readonly Row[];
  rowKey: (row: Row) => Key;
  /** A click on a row opens its record; buttons inside the row do not. */
  onRowClick?: (row: Row) => void;
  /** The cells of one closing row (totals, a pager), drawn after every record row. */
  footer?: ReactNode;
  className?: string;
}

/** Rows beyond this many appear at once: a long list must not trickle in. */
export const ANIMATED_ROWS = 20;

function alignOf(column: AdminColumn<unknown>) {
  return column.align === 'end' ? 'right' : undefined;
}

/** The header row; `rowIndex` is given when the table tells assistive technology where each row stands. */
export function TableHead<Row>({ columns, rowIndex, ref }: {
  columns: AdminColumn<Row>[];
  rowIndex?: number;
  ref?: Ref<HTMLTableSectionElement>;
}) {
  return (
    <thead ref={ref}>
      <tr aria-rowindex={rowIndex}>
        {columns.map((c) => (
          <th key={c.key} scope="col" className={cx(c.grow && 'admin-table__grow')}
            style={{ width: c.grow ? '100%' : c.width, textAlign: alignOf(c as AdminColumn<unknown>) }}>
            {c.header}
          </th>
        ))}
      </tr>
    </thead>
  );
}

/**
 * The cells of one record row. A `clipped` row cuts a text too long for the growing column short, and
 * the cell's tooltip then tells it whole.
 */
export function rowCells<Row>(columns: AdminColumn<Row>[], row: Row, clipped = false): ReactNode[] {
  return columns.map((c) => {
    const content = c.render(row);
    return (
      <td key={c.key} className={cx(c.mono && 'ui-mono', c.grow && 'admin-table__grow')}
        title={clipped && c.grow && typeof content === 'string' ? content : undefined}
        style={{ textAlign: alignOf(c as AdminColumn<unknown>) }}>
        {content}
      </td>
    );
  });
}

/** The click handler of a record row, or nothing when rows open nothing. */
export function rowOpener<Row>(onRowClick?: (row: Row) => void) {
  if (!onRowClick) return undefined;
  return (row: Row) => (event: MouseEvent<HTMLTableRowElement>) => {
    if ((event.target as HTMLElement).closest('button, a, input, select, textarea, label')) return;
    onRowClick(row);
  };
}
