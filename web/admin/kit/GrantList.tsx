import { useId, type ReactNode } from 'react';

export interface GrantOption { value: string; label: string; hint?: string }

export interface GrantListProps {
  label: string;
  options: readonly GrantOption[];
  value: readonly string[];
  onChange: (value: string[]) => void;
  /** Shown in the box when there is nothing to choose from. */
  emptyText?: ReactNode;
  /** Between the chosen and the offered count: " of " in English. */
  ofText: string;
}

/** Checking appends at the end of the selection; unchecking removes the value. */
export function toggleGrant(value: readonly string[], option: string, checked: boolean): string[] {
  return checked ? (value.includes(option) ? [...value] : [...value, option]) : value.filter((v) => v !== option);
}

/** A multiple choice of the console: a counted label over a scrolling box of checkbox rows. */
export function GrantList({ label, options, value, onChange, emptyText = 'Nothing to grant yet.', ofText }: GrantListProps) {
  const id = useId();
  return (
    <div className="admin-grants" role="group" aria-labelledby={`${id}-label`}>
      <div className="admin-grants__head">
        <span id={`${id}-label`} className="admin-grants__label">{label}</span>
        <span className="admin-grants__count">{value.length}{ofText}{options.length}</span>
      </div>
      <div className="admin-grants__box">
        {options.length === 0 ? (
          <p className="admin-grants__empty">{emptyText}</p>
        ) : options.map((o) => (
          <label key={o.value} className="admin-grants__row">
            <input type="checkbox" checked={value.includes(o.value)}
              onChange={(e) => onChange(toggleGrant(value, o.value, e.target.checked))} />
            <span className="admin-grants__text">
              <span className="admin-grants__name">{o.label}</span>
              {o.hint && <span className="admin-grants__hint">{o.hint}</span>}
            </span>
          </label>
        ))}
      </div>
    </div>
  );
}
