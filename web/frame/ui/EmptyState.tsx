import type { ReactNode } from 'react';
import { cx } from './cx';

export interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  /** Drawn on a card (the not-found page, empty screens) or flat inside another surface. */
  card?: boolean;
  className?: string;
}

export function EmptyState({ icon, title, description, action, card, className }: EmptyStateProps) {
  return (
    <div className={cx('ui-empty', card && 'ui-empty--card', className)}>
      {icon && <div className="ui-empty__icon" aria-hidden="true">{icon}</div>}
      <h2 className="ui-empty__title">{title}</h2>
      {description && <p className="ui-empty__description">{description}</p>}
      {action && <div className="ui-empty__action">{action}</div>}
    </div>
  );
}
