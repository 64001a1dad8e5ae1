import { useRef, type Key, type MouseEvent, type ReactNode } from 'react';
import { m as motion } from 'motion/react';
import { cx } from '@/frame/ui';
import { usePreset } from '@/frame/motion';
import { useScrollable } from './useScrollable';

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
  footer?: ReactNode;
  className?: string;
}

/** Rows beyond this many appear at once: a long list must not trickle in. */
export const ANIMATED_ROWS = 20;

/** A record list of the console; the first rows enter one after another. */
export function AdminTable<Row>({ caption, columns, rows, rowKey, onRowClick, footer, className }: AdminTableProps<Row>) {
  const wrap = useRef<HTMLDivElement>(null);
  // A table wider than its box scrolls sideways; the box then takes focus, so keys can scroll it.
  const { scrolls } = useScrollable(wrap);
  const cascade = usePreset('listCascade');
  const item = usePreset('listItem');
  const open = onRowClick
    ? (row: Row) => (event: MouseEvent<HTMLTableRowElement>) => {
      if ((event.target as HTMLElement).closest('button, a, input, select, textarea, label')) return;
      onRowClick(row);
    }
    : undefined;
  return (
    <div ref={wrap} className={cx('ui-table-wrap admin-table', className)}
      {...(scrolls ? { tabIndex: 0, role: 'region', 'aria-label': caption } : {})}>
      <table className="ui-table">
        <caption className="ui-visually-hidden">{caption}</caption>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.key} scope="col" style={{ width: c.grow ? '100%' : c.width, textAlign: c.align === 'end' ? 'right' : undefined }}>
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <motion.tbody variants={cascade.variants} initial="initial" animate="enter">
          {rows.map((row, index) => {
            const cells = columns.map((c) => (
              <td key={c.key} className={cx(c.mono && 'ui-mono')} style={{ textAlign: c.align === 'end' ? 'right' : undefined }}>
                {c.render(row)}
              </td>
            ));
            const className = cx(onRowClick && 'ui-table__row--clickable');
            const onClick = open?.(row);
            return index < ANIMATED_ROWS
              ? <motion.tr key={rowKey(row)} variants={item.variants} className={className} onClick={onClick}>{cells}</motion.tr>
              : <tr key={rowKey(row)} className={className} onClick={onClick}>{cells}</tr>;
          })}
        </motion.tbody>
        {footer && <tfoot>{footer}</tfoot>}
      </table>
    </div>
  );
}
