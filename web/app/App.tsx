import { lazy, Suspense, useEffect, useState } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { HashRouter, useRoutes } from 'react-router';
import { queryClient } from '@/api';
import { useSession } from '@/session';
import { useViewerStore } from '@/viewer/store';
import { Toaster } from '@/frame/ui/notify';
import { useReduceMotionAttribute } from '@/frame/motion';
import { isDesktop } from '@/bridge';
import { splashSeen } from '@/frame/splashSeen';
import { useCustomizationSync } from '@/settings';
import { routes } from './routes';
import { installDropGuard } from '@/frame/dropGuard';
import { markStartup } from '@/diag/startupTrace';
import { followDesktopMotion } from '@/frame/motion/systemMotion';
import '@/frame/styles/frame.css';

const withMotion = () => import('@/frame/motion/MotionRoot');

// The in-app viewer (browsers only) loads with the first item opened, not with the first screen.
const ViewerDialog = lazy(() =>
  Promise.all([withMotion(), import('@/viewer/ViewerDialog')]).then(([{ MotionRoot }, { ViewerDialog: Dialog }]) => ({
    default: () => <MotionRoot><Dialog /></MotionRoot>,
  })),
);

function ViewerSlot() {
  const open = useViewerStore((s) => s.current !== null);
  const [wanted, setWanted] = useState(open);
  if (open && !wanted) setWanted(true);
  return wanted ? <Suspense fallback={null}><ViewerDialog /></Suspense> : null;
}

// Drawn without the animation library, which would otherwise come before the first screen.
const Splash = lazy(() => import('@/frame/Splash').then((m) => ({ default: m.Splash })));

/** Browsers only, once per tab; until its code is there, the page colour it opens with. */
function SplashSlot() {
  const [wanted] = useState(() => !isDesktop() && !splashSeen());
  if (!wanted) return null;
  return <Suspense fallback={<div className="frame-splash" aria-hidden="true" />}><Splash /></Suspense>;
}

// Only a signed-in user has an idle time-out to count.
const IdleWatcher = lazy(() => import('@/session/IdleWatcher').then((m) => ({ default: m.IdleWatcher })));

function IdleSlot() {
  const signedIn = useSession((s) => s.token !== null);
  return signedIn ? <Suspense fallback={null}><IdleWatcher /></Suspense> : null;
}

function AppRoutes() {
  return useRoutes(routes);
}

/** The root: query cache, routes with the viewer dialog and idle watcher beside them, notifications, splash. */
export function App() {
  useReduceMotionAttribute();
  // The user's language, font and motion follow every sign-in and restored session.
  useCustomizationSync();
  useEffect(() => installDropGuard(), []);
  useEffect(() => markStartup('first_render'), []);
  useEffect(() => followDesktopMotion(), []);

  return (
    <QueryClientProvider client={queryClient}>
      <HashRouter>
        <AppRoutes />
      </HashRouter>
      <ViewerSlot />
      <IdleSlot />
      <Toaster />
      <SplashSlot />
    </QueryClientProvider>
  );
}
