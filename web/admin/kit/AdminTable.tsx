import { useRef } from 'react';
import { m as motion } from 'motion/react';
import { cx } from '@/frame/ui';
import { usePreset } from '@/frame/motion';
import { useScrollable } from './useScrollable';
import { WindowedTable } from './WindowedTable';
import { ANIMATED_ROWS, TableHead, rowCells, rowOpener, type AdminTableProps } from './tableParts';

export { ANIMATED_ROWS, type AdminColumn, type AdminTableProps } from './tableParts';

/**
 * Tables longer than this draw only the rows in view. Below it every row is in the document: short
 * tables keep their natural column widths and cost little to lay out.
 */
export const WINDOWED_FROM = 100;

/** A record list of the console; the first rows enter one after another. */
export function AdminTable<Row>(props: AdminTableProps<Row>) {
  return props.rows.length > WINDOWED_FROM ? <WindowedTable {...props} /> : <FullTable {...props} />;
}

function FullTable<Row>({ caption, columns, rows, rowKey, onRowClick, footer, className }: AdminTableProps<Row>) {
  const wrap = useRef<HTMLDivElement>(null);
  // A table wider than its box scrolls sideways; the box then takes focus, so keys can scroll it.
  const { scrolls } = useScrollable(wrap);
  const cascade = usePreset('listCascade');
  const item = usePreset('listItem');
  const open = rowOpener(onRowClick);
  return (
    <div ref={wrap} className={cx('ui-table-wrap admin-table', className)}
      {...(scrolls ? { tabIndex: 0, role: 'region', 'aria-label': caption } : {})}>
      <table className="ui-table">
        <caption className="ui-visually-hidden">{caption}</caption>
        <TableHead columns={columns} />
        <motion.tbody variants={cascade.variants} initial="initial" animate="enter">
          {rows.map((row, index) => {
            const cells = rowCells(columns, row);
            const className = cx(onRowClick && 'ui-table__row--clickable');
            const onClick = open?.(row);
            return index < ANIMATED_ROWS
              ? <motion.tr key={rowKey(row)} variants={item.variants} className={className} onClick={onClick}>{cells}</motion.tr>
              : <tr key={rowKey(row)} className={className} onClick={onClick}>{cells}</tr>;
          })}
        </motion.tbody>
        {footer && <tfoot><tr>{footer}</tr></tfoot>}
      </table>
    </div>
  );
}
