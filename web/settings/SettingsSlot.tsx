import { lazy, Suspense, useState } from 'react';
import { useUiPrefs } from '@/chat';

const SettingsDialog = lazy(() => import('./SettingsDialog').then((m) => ({ default: m.SettingsDialog })));

/** The settings dialog of the frame, loaded the first time it opens. */
export function SettingsSlot() {
  const open = useUiPrefs((s) => s.settingsOpen);
  const [wanted, setWanted] = useState(open);
  if (open && !wanted) setWanted(true);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <SettingsDialog open={open} onClose={() => useUiPrefs.getState().closeSettings()} />
    </Suspense>
  );
}
