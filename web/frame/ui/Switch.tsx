import { useId, type ReactNode } from 'react';
import { m as motion } from 'motion/react';
import { cx } from './cx';
import { useSpring } from '../motion';

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  hint?: ReactNode;
  disabled?: boolean;
  /** Accessible name when there is no visible label. */
  'aria-label'?: string;
  id?: string;
}

export function Switch({ checked, onChange, label, hint, disabled, id, 'aria-label': ariaLabel }: SwitchProps) {
  const auto = useId();
  const switchId = id ?? auto;
  const spring = useSpring();
  const control = (
    <button
      id={switchId}
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={ariaLabel}
      aria-describedby={hint ? `${switchId}-hint` : undefined}
      disabled={disabled}
      className={cx('ui-switch', checked && 'ui-switch--on')}
      onClick={() => onChange(!checked)}
    >
      <motion.span className="ui-switch__knob" initial={false} animate={{ x: checked ? 14 : 0 }} transition={spring} />
    </button>
  );
  if (!label) return control;
  return (
    <div className={cx('ui-switch-row', disabled && 'ui-switch-row--disabled')}>
      <div className="ui-switch-row__text">
        <label htmlFor={switchId} className="ui-switch-row__label">{label}</label>
        {hint && <div id={`${switchId}-hint`} className="ui-field__note">{hint}</div>}
      </div>
      {control}
    </div>
  );
}
