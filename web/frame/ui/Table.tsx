import type { Key, ReactNode } from 'react';
import { cx } from './cx';

export interface Column<Row> {
  key: string;
  header: ReactNode;
  render: (row: Row) => ReactNode;
  width?: number | string;
  align?: 'start' | 'end' | 'center';
  mono?: boolean;
}

export interface TableProps<Row> {
  columns: Column<Row>[];
  rows: Row[];
  rowKey: (row: Row) => Key;
  onRowClick?: (row: Row) => void;
  /** Shown in place of the body when there are no rows. */
  empty?: ReactNode;
  caption?: string;
  className?: string;
}

export function Table<Row>({ columns, rows, rowKey, onRowClick, empty, caption, className }: TableProps<Row>) {
  return (
    <div className={cx('ui-table-wrap', className)}>
      <table className="ui-table">
        {caption && <caption className="ui-visually-hidden">{caption}</caption>}
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.key} scope="col" style={{ width: c.width, textAlign: c.align === 'end' ? 'right' : c.align === 'center' ? 'center' : undefined }}>
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 && empty ? (
            <tr><td colSpan={columns.length} className="ui-table__empty">{empty}</td></tr>
          ) : rows.map((row) => (
            <tr key={rowKey(row)} className={cx(onRowClick && 'ui-table__row--clickable')}
              onClick={onRowClick ? () => onRowClick(row) : undefined}>
              {columns.map((c) => (
                <td key={c.key} className={cx(c.mono && 'ui-mono')}
                  style={{ textAlign: c.align === 'end' ? 'right' : c.align === 'center' ? 'center' : undefined }}>
                  {c.render(row)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
