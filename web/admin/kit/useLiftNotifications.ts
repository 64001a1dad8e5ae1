import { useEffect } from 'react';

let open = 0;

/**
 * While a console sheet or dialog is open, notifications stand above its footer: one over the Save
 * button would hide it, and would stay for as long as the pointer rests on it there.
 */
export function useLiftNotifications(active: boolean): void {
  useEffect(() => {
    if (!active) return undefined;
    open += 1;
    document.body.classList.add('admin-overlay-open');
    return () => {
      open -= 1;
      if (open === 0) document.body.classList.remove('admin-overlay-open');
    };
  }, [active]);
}
