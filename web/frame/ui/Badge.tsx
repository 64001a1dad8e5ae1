import type { ReactNode } from 'react';
import { cx } from './cx';

export type Tone = 'neutral' | 'accent' | 'success' | 'warning' | 'danger';

export interface BadgeProps {
  tone?: Tone;
  /** No frame, muted text. */
  quiet?: boolean;
  dot?: boolean;
  pulse?: boolean;
  icon?: ReactNode;
  title?: string;
  className?: string;
  children?: ReactNode;
}

export function Badge({ tone = 'neutral', quiet, dot, pulse, icon, title, className, children }: BadgeProps) {
  return (
    <span title={title} className={cx('ui-badge', `ui-badge--${tone}`, quiet && 'ui-badge--quiet', className)}>
      {dot && <span className={cx('ui-badge__dot', pulse && 'ui-badge__dot--pulse')} aria-hidden="true" />}
      {icon && <span className="ui-badge__icon" aria-hidden="true">{icon}</span>}
      {children}
    </span>
  );
}
