import { Suspense, type ReactNode } from 'react';
import { FullWindowSpinner } from '@/frame/ui';

/** A full-window screen loaded on demand. */
export function Screen({ children }: { children: ReactNode }) {
  return <Suspense fallback={<FullWindowSpinner />}>{children}</Suspense>;
}
