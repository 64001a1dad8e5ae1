import type { ReactNode } from 'react';
import { cx } from '@/frame/ui';

export interface StatTileProps {
  label: ReactNode;
  value: ReactNode;
  suffix?: ReactNode;
  hint?: ReactNode;
  tone?: 'warning' | 'danger';
}

/** A bordered figure: small label, large value with an optional suffix, a hint under it. */
export function StatTile({ label, value, suffix, hint, tone }: StatTileProps) {
  return (
    <div className="admin-tile">
      <span className="admin-tile__label">{label}</span>
      <span className={cx('admin-tile__value', tone && `admin-tile__value--${tone}`)}>
        {value}
        {suffix != null && <span className="admin-tile__suffix">{suffix}</span>}
      </span>
      {hint != null && <span className="admin-tile__hint">{hint}</span>}
    </div>
  );
}
