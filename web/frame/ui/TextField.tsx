import type { InputHTMLAttributes, ReactNode, Ref } from 'react';
import { cx } from './cx';
import { Field, type FieldChrome } from './Field';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'>, FieldChrome {
  icon?: ReactNode;
  /** Content at the end of the input (a unit, a button). */
  trailing?: ReactNode;
  mono?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function TextField({ label, hint, error, icon, trailing, mono, id, className, ...input }: TextFieldProps) {
  return (
    <Field label={label} hint={hint} error={error} id={id} className={className}>
      {(ids) => (
        <div className={cx('ui-input', input.disabled && 'ui-input--disabled', ids.invalid && 'ui-input--invalid')}>
          {icon && <span className="ui-input__icon" aria-hidden="true">{icon}</span>}
          <input
            id={ids.id}
            aria-invalid={ids.invalid || undefined}
            aria-describedby={ids.describedBy}
            className={cx('ui-input__control', mono && 'ui-mono')}
            {...input}
          />
          {trailing && <span className="ui-input__trailing">{trailing}</span>}
        </div>
      )}
    </Field>
  );
}
