import { createContext, useContext, type ReactNode } from 'react';
import { cx } from '@/frame/ui';

/** The field found by the last search, ringed for a moment. */
export const HighlightContext = createContext<string | null>(null);

/** A searchable field: the search scrolls to it and rings it. */
export function SettingsField({ id, children, className }: { id: string; children: ReactNode; className?: string }) {
  const highlighted = useContext(HighlightContext) === id;
  return (
    <div data-settings-field={id} className={cx('settings-field', highlighted && 'settings-field--highlight', className)}>
      {children}
    </div>
  );
}
