import { Suspense, useEffect, type ReactNode } from 'react';
import { FullWindowSpinner } from '@/frame/ui/Spinner';
import { afterPaint, firstScreenPainted } from '@/frame/firstScreen';

/** Once a screen is on view, what it does not need to be drawn loads behind it. */
function AfterPaint() {
  useEffect(() => afterPaint(firstScreenPainted), []);
  return null;
}

/** A full-window screen loaded on demand. */
export function Screen({ children }: { children: ReactNode }) {
  return (
    <Suspense fallback={<FullWindowSpinner />}>
      {children}
      <AfterPaint />
    </Suspense>
  );
}
