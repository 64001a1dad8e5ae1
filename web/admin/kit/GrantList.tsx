import { useId, type ReactNode } from 'react';
import { useTranslation } from '@/i18n';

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
  /** The options are still loading: chosen values are not yet told apart as no longer offered. */
  pending?: boolean;
}

/** Checking appends at the end of the selection; unchecking removes the value. */
export function toggleGrant(value: readonly string[], option: string, checked: boolean): string[] {
  return checked ? (value.includes(option) ? [...value] : [...value, option]) : value.filter((v) => v !== option);
}

/** Chosen values that no option stands for (a model, base or department that has gone), in chosen order. */
export function unofferedGrants(value: readonly string[], options: readonly GrantOption[]): string[] {
  const offered = new Set(options.map((o) => o.value));
  return value.filter((v, i) => !offered.has(v) && value.indexOf(v) === i);
}

/**
 * A multiple choice of the console: a counted label over a scrolling box of checkbox rows. A chosen value
 * that is no longer offered gets a row of its own, so the grant stays visible and can be removed.
 */
export function GrantList({ label, options, value, onChange, emptyText = 'Nothing to grant yet.', ofText, pending = false }: GrantListProps) {
  const { t } = useTranslation('admin');
  const id = useId();
  const unknown = pending ? [] : unofferedGrants(value, options);
  const rows: GrantOption[] = [...options, ...unknown.map((v) => ({ value: v, label: t('common.unknownValue', { id: v }) }))];
  return (
    <div className="admin-grants" role="group" aria-labelledby={`${id}-label`}>
      <div className="admin-grants__head">
        <span id={`${id}-label`} className="admin-grants__label">{label}</span>
        <span className="admin-grants__count">{value.length}{ofText}{rows.length}</span>
      </div>
      <div className="admin-grants__box">
        {rows.length === 0 ? (
          <p className="admin-grants__empty">{emptyText}</p>
        ) : rows.map((o) => (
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
