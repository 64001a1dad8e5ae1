import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';
import { cx } from './cx';
import type { ControlSize } from './Button';
import { Tooltip, type TooltipSide } from './Tooltip';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  /** Accessible name and hover tooltip at once. */
  label: string;
  icon: ReactNode;
  variant?: 'ghost' | 'secondary' | 'primary' | 'danger';
  size?: ControlSize;
  tooltipSide?: TooltipSide;
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({
  label, icon, variant = 'ghost', size = 'md', tooltipSide = 'top', className, type = 'button', ...rest
}: IconButtonProps) {
  return (
    <Tooltip content={label} side={tooltipSide} describes={false}>
      <button
        type={type}
        aria-label={label}
        className={cx('ui-icon-button', `ui-button--${variant}`, `ui-size--${size}`, className)}
        {...rest}
      >
        {icon}
      </button>
    </Tooltip>
  );
}
