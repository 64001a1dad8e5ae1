import { useEffect, useState } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { createHashRouter, RouterProvider } from 'react-router';
import { MotionConfig } from 'motion/react';
import { queryClient } from '@/api';
import { IdleWatcher } from '@/session';
import { ViewerDialog } from '@/viewer';
import { Toaster } from '@/frame/ui';
import { useReducedMotion, useReduceMotionAttribute } from '@/frame/motion';
import { useCustomizationSync } from '@/settings';
import { routes } from './routes';
import { Splash } from '@/frame/Splash';
import { installDropGuard } from '@/frame/dropGuard';
import { markStartup } from '@/diag/startupTrace';
import { followDesktopMotion } from '@/frame/motion/systemMotion';
import '@/frame/styles/frame.css';

/** The root: query cache, routes with the viewer dialog and idle watcher beside them, notifications, splash. */
export function App() {
  const [router] = useState(() => createHashRouter(routes));
  const reduced = useReducedMotion();
  useReduceMotionAttribute();
  // The user's language, font and motion follow every sign-in and restored session.
  useCustomizationSync();
  useEffect(() => installDropGuard(), []);
  useEffect(() => markStartup('first_render'), []);
  useEffect(() => followDesktopMotion(), []);

  return (
    <QueryClientProvider client={queryClient}>
      <MotionConfig reducedMotion={reduced ? 'always' : 'never'}>
        <RouterProvider router={router} />
        <ViewerDialog />
        <IdleWatcher />
        <Toaster />
        <Splash />
      </MotionConfig>
    </QueryClientProvider>
  );
}
