import type { Ref, SelectHTMLAttributes } from 'react';
import { ChevronDown } from 'lucide-react';
import { cx } from './cx';
import { Field, type FieldChrome } from './Field';

export interface SelectOption { value: string; label: string; disabled?: boolean }

export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, 'size'>, FieldChrome {
  options: SelectOption[];
  size?: 'sm' | 'md' | 'lg';
  ref?: Ref<HTMLSelectElement>;
}

export function Select({ label, hint, error, options, size = 'md', id, className, ...select }: SelectProps) {
  return (
    <Field label={label} hint={hint} error={error} id={id} className={className}>
      {(ids) => (
        <div className={cx('ui-select', `ui-size--${size}`, ids.invalid && 'ui-input--invalid')}>
          <select id={ids.id} aria-invalid={ids.invalid || undefined} aria-describedby={ids.describedBy} {...select}>
            {options.map((o) => <option key={o.value} value={o.value} disabled={o.disabled}>{o.label}</option>)}
          </select>
          <ChevronDown className="ui-select__chevron" size={14} aria-hidden="true" />
        </div>
      )}
    </Field>
  );
}
