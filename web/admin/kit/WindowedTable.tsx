import { useCallback, useEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type ReactNode } from 'react';
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from '@tanstack/react-virtual';
import { m as motion } from 'motion/react';
import { cx } from '@/frame/ui';
import { usePreset } from '@/frame/motion';
import { useScrollable } from './useScrollable';
import { ANIMATED_ROWS, TableHead, rowCells, rowOpener, type AdminTableProps } from './tableParts';

/** One line of text between the cells' padding, until the first drawn row tells its height. */
const ROW_HEIGHT = 38;
const HEAD_HEIGHT = 34;
/** Rows drawn beyond each edge of the box, so a quick scroll or a Tab to the next row finds it drawn. */
const OVERSCAN = 10;

/**
 * A long table that draws only the rows in and near its scrolling box. It stays a table for assistive
 * technology: the table tells how many rows it has and every drawn row where it stands, and empty rows
 * of the height of the rows left out keep the scroll bar true to the whole list.
 */
export function WindowedTable<Row>({ caption, columns, rows, rowKey, onRowClick, footer, className }: AdminTableProps<Row>) {
  const wrap = useRef<HTMLDivElement>(null);
  const head = useRef<HTMLTableSectionElement>(null);
  const { scrolls } = useScrollable(wrap);
  const [headHeight, setHeadHeight] = useState(HEAD_HEIGHT);
  // The row holding the focus stays drawn while it is scrolled away, so the focus is not lost with it.
  const [focused, setFocused] = useState<number | null>(null);
  // The entrance plays for the first rows as the table first appears, not again as they scroll back in.
  const [cascading, setCascading] = useState(true);
  const cascade = usePreset('listCascade');
  const item = usePreset('listItem');

  // The header's height (its labels may wrap) as laid out, reported after layout rather than read during drawing.
  useEffect(() => {
    const element = head.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(([entry]) => {
      const height = Math.round(entry.borderBoxSize?.[0]?.blockSize ?? 0);
      if (height > 0) setHeadHeight(height);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const rangeExtractor = useCallback((range: Range) => {
    const drawn = defaultRangeExtractor(range);
    if (focused === null || focused >= range.count || drawn.includes(focused)) return drawn;
    return [...drawn, focused].sort((a, b) => a - b);
  }, [focused]);

  // The virtualiser lays out all rows again whenever its key function changes: it changes with the rows only.
  const keyOf = useRef(rowKey);
  keyOf.current = rowKey;
  const getItemKey = useCallback((index: number) => keyOf.current(rows[index]), [rows]);
  // The rows left out are taken to be as tall as the rows drawn: with a guessed height the list would
  // grow or shrink as they are drawn, and a jump to its end would stop short of it.
  const typical = useRef(ROW_HEIGHT);
  const estimateSize = useCallback(() => typical.current, []);
  const measureElement = useCallback((element: Element, entry: ResizeObserverEntry | undefined,
    instance: Virtualizer<HTMLDivElement, Element>) => {
    // The height as the row's resize observer reports it after layout. Reading it as the row is added
    // would lay the page out in the middle of drawing the table, once per drawn row.
    const height = entry?.borderBoxSize?.[0]?.blockSize;
    if (height) {
      typical.current = height;
      return height;
    }
    return instance.itemSizeCache.get(instance.options.getItemKey(instance.indexFromElement(element))) ?? typical.current;
  }, []);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => wrap.current,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    paddingStart: headHeight,
    rangeExtractor,
    measureElement,
  });

  const onFocus = (event: FocusEvent<HTMLTableSectionElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>('tr[data-index]');
    setFocused(row ? Number(row.dataset.index) : null);
  };
  const onBlur = (event: FocusEvent<HTMLTableSectionElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(null);
  };

  // Home and End move the box at once. The browser's own keyboard scroll is animated, and the virtualiser
  // corrects the position as rows drawn on the way measure a little off their estimate: each correction
  // ends the animation, so the box stopped partway and never reached the first or the last row.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const box = wrap.current;
    if (!box || (event.key !== 'Home' && event.key !== 'End') || event.altKey || event.metaKey || event.shiftKey) return;
    if ((event.target as HTMLElement).closest('input, textarea, select, [contenteditable="true"]')) return;
    event.preventDefault();
    if (event.key === 'Home') box.scrollTop = 0;
    else box.scrollTop = box.scrollHeight;
  };

  const open = rowOpener(onRowClick);
  const span = columns.length;
  const body: ReactNode[] = [];
  let cursor = headHeight;
  for (const v of virtualizer.getVirtualItems()) {
    if (v.start > cursor) body.push(<Gap key={body.length === 0 ? 'gap-start' : `gap-${v.index}`} height={v.start - cursor} span={span} />);
    const row = rows[v.index];
    const cells = rowCells(columns, row, true);
    const shared = {
      'data-index': v.index,
      'aria-rowindex': v.index + 2,
      ref: virtualizer.measureElement,
      className: cx(onRowClick && 'ui-table__row--clickable'),
      onClick: open?.(row),
    };
    // A row keeps its kind of element when the entrance is over: another kind would draw it anew and drop its focus.
    body.push(v.index < ANIMATED_ROWS
      ? <motion.tr key={v.key} variants={item.variants} initial={cascading ? undefined : false} {...shared}>{cells}</motion.tr>
      : <tr key={v.key} {...shared}>{cells}</tr>);
    cursor = v.end;
  }
  const rest = virtualizer.getTotalSize() - cursor;
  if (rest > 0) body.push(<Gap key="gap-end" height={rest} span={span} />);

  return (
    <div ref={wrap} className={cx('ui-table-wrap admin-table admin-table--windowed', className)}
      onScroll={cascading ? () => setCascading(false) : undefined} onKeyDown={scrolls ? onKeyDown : undefined}
      {...(scrolls ? { tabIndex: 0, role: 'region', 'aria-label': caption } : {})}>
      <table className="ui-table" aria-rowcount={rows.length + 1 + (footer ? 1 : 0)}>
        <caption className="ui-visually-hidden">{caption}</caption>
        <TableHead columns={columns} rowIndex={1} ref={head} />
        <motion.tbody variants={cascade.variants} initial="initial" animate="enter" onFocus={onFocus} onBlur={onBlur}>
          {body}
        </motion.tbody>
        {footer && <tfoot><tr aria-rowindex={rows.length + 2}>{footer}</tr></tfoot>}
      </table>
    </div>
  );
}

/** Stands in for the rows left out, at their height; hidden from assistive technology, which counts them by index. */
function Gap({ height, span }: { height: number; span: number }) {
  return (
    <tr className="admin-table__gap" aria-hidden="true">
      <td colSpan={span} style={{ height }} />
    </tr>
  );
}
