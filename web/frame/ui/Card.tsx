import type { HTMLAttributes, ReactNode } from 'react';
import { cx } from './cx';

export interface CardProps extends Omit<HTMLAttributes<HTMLDivElement>, 'title'> {
  title?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  padded?: boolean;
  interactive?: boolean;
}

export function Card({ title, description, actions, padded = true, interactive, className, children, ...rest }: CardProps) {
  return (
    <div className={cx('ui-card', padded && 'ui-card--padded', interactive && 'ui-card--interactive', className)} {...rest}>
      {(title || actions) && (
        <div className="ui-card__head">
          <div className="ui-card__heading">
            {title && <h3 className="ui-card__title">{title}</h3>}
            {description && <p className="ui-card__description">{description}</p>}
          </div>
          {actions && <div className="ui-card__actions">{actions}</div>}
        </div>
      )}
      {children}
    </div>
  );
}
