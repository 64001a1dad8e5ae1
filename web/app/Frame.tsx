import { Suspense, useLayoutEffect, useRef } from 'react';
import { Outlet, useLocation } from 'react-router';
import { m as motion } from 'motion/react';
import { isDesktop } from '@/bridge';
import { useTranslation } from '@/i18n';
import { FullWindowSpinner } from '@/frame/ui/Spinner';
import { presets, useReducedMotion } from '@/frame/motion';
import { MotionRoot } from '@/frame/motion/MotionRoot';
import { useNarrow } from '@/frame/breakpoints';
import { Drawer } from '@/frame/Drawer';
import { pageKeyAfter, type ShownPage } from './guardRules';
import { continuedPath } from '@/frame/pageContinuity';
import { useMe } from '@/frame/useMe';
import { Sidebar } from '@/chat/sidebar/Sidebar';
import { SettingsSlot } from '@/settings';
import { CompletionNotices } from './CompletionNotices';

/** The signed-in workspace: sidebar (or drawer), and the current section in the main column. */
export function Frame() {
  const { t } = useTranslation('sidebar');
  const narrow = useNarrow();
  const reduced = useReducedMotion();
  const location = useLocation();
  const { pathname } = location;
  useMe();

  // The page on screen is the one last committed: a render React drops (an interrupted transition)
  // must not count as shown.
  const shown = useRef<ShownPage | null>(null);
  const key = pageKeyAfter(shown.current, pathname, location.key, continuedPath(location.state));
  useLayoutEffect(() => { shown.current = { key, pathname, visit: location.key }; }, [key, pathname, location.key]);
  const transition = !isDesktop() && !reduced;
  return (
    <MotionRoot>
      <div className="frame">
        {!narrow && (
          <aside className="frame__sidebar" aria-label={t('workspace')}>
            <Sidebar />
          </aside>
        )}
        <main className="frame__main">
          <Suspense fallback={<FullWindowSpinner />}>
            {transition ? (
              <motion.div key={key} className="frame__page" variants={presets.routeIn} initial="initial" animate="enter">
                <Outlet />
              </motion.div>
            ) : (
              <div key={key} className="frame__page"><Outlet /></div>
            )}
          </Suspense>
        </main>
        {narrow && (
          <Drawer label={t('workspace')}>
            <Sidebar inDrawer />
          </Drawer>
        )}
        <SettingsSlot />
        <CompletionNotices />
      </div>
    </MotionRoot>
  );
}
