import { useEffect, useState } from 'react';
import { customizationStore, useCustomization, type CustomizationState } from './customizationStore';

/**
 * A form's own copy of stored values. It follows the store only when the customization loads:
 * a refused save rolls the store back, and copying that over the form would throw away what the
 * user typed, which they still want to fix and send again.
 */
export function useDraft<T>(select: (state: CustomizationState) => T): [T, (value: T) => void] {
  const loaded = useCustomization((s) => s.loaded);
  const [draft, setDraft] = useState(() => select(customizationStore.getState()));
  useEffect(() => {
    if (loaded) setDraft(select(customizationStore.getState()));
    // Only the arrival of the loaded values refreshes the copy; `select` is the caller's reader.
  }, [loaded]);
  return [draft, setDraft];
}
