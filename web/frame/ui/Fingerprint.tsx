import { Fragment } from 'react';
import { cx } from './cx';

/**
 * A certificate fingerprint in monospace that breaks only between its hex pairs; the text stays
 * exactly the fingerprint when it is selected and copied.
 */
export function Fingerprint({ value, className, ...rest }: { value: string; className?: string; [data: `data-${string}`]: string }) {
  const pairs = value.split(':');
  return (
    <span className={cx('ui-mono', 'ui-fingerprint', className)} {...rest}>
      {pairs.map((pair, i) => (
        <Fragment key={i}>{pair}{i < pairs.length - 1 && <>:<wbr /></>}</Fragment>
      ))}
    </span>
  );
}
