import { useId, type ReactNode } from 'react';
import { cx } from './cx';

export interface FieldChrome {
  label?: ReactNode;
  hint?: ReactNode;
  /** Replaces the hint and marks the control invalid. */
  error?: ReactNode;
}

/** Label above, hint or error below; hands the control the ids it must reference. */
export function Field({
  label, hint, error, id: givenId, className, children,
}: FieldChrome & {
  id?: string;
  className?: string;
  children: (ids: { id: string; describedBy: string | undefined; invalid: boolean }) => ReactNode;
}) {
  const auto = useId();
  const id = givenId ?? auto;
  const note = error || hint;
  const noteId = note ? `${id}-note` : undefined;
  return (
    <div className={cx('ui-field', className)}>
      {label && <label className="ui-field__label" htmlFor={id}>{label}</label>}
      {children({ id, describedBy: noteId, invalid: Boolean(error) })}
      {note && (
        <div id={noteId} className={cx('ui-field__note', error ? 'ui-field__note--error' : undefined)}
          role={error ? 'alert' : undefined}>
          {note}
        </div>
      )}
    </div>
  );
}
