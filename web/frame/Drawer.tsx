import { useEffect, useRef, type ReactNode } from 'react';
import { m as motion } from 'motion/react';
import { useLocation } from 'react-router';
import { useTranslation } from '@/i18n';
import { Menu as MenuIcon } from 'lucide-react';
import { IconButton } from './ui';
import { pushLayer } from './ui/layers';
import { Presence, usePreset } from './motion';
import { useNarrow } from './breakpoints';
import { useDrawer } from './drawer';
import { useUiPrefs } from '@/chat/uiPrefs';
import { dragCloses, listenEdgeSwipe } from './edgeSwipe';

/** Narrow layouts: the sidebar slides in from the left over a scrim. */
export function Drawer({ label, children }: { label: string; children: ReactNode }) {
  const open = useDrawer((s) => s.drawerOpen);
  const close = useDrawer((s) => s.closeDrawer);
  const { pathname } = useLocation();
  const panelPreset = usePreset('drawerIn');
  const scrimPreset = usePreset('overlayIn');
  const panel = useRef<HTMLDivElement>(null);

  const settingsOpen = useUiPrefs((s) => s.settingsOpen);
  useEffect(() => close(), [pathname, settingsOpen, close]);
  useEffect(() => listenEdgeSwipe(() => !useDrawer.getState().drawerOpen, useDrawer.getState().openDrawer), []);
  useEffect(() => () => close(), [close]);

  useEffect(() => {
    if (!open) return;
    const returnTo = document.activeElement as HTMLElement | null;
    const pop = pushLayer((event) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      close();
    });
    const frame = requestAnimationFrame(() => panel.current?.focus());
    return () => {
      pop();
      cancelAnimationFrame(frame);
      if (returnTo?.isConnected) returnTo.focus();
    };
  }, [open, close]);

  return (
    <Presence>
      {open && (
        <div className="frame-drawer" key="drawer">
          <motion.div className="frame-drawer__scrim" {...scrimPreset} onClick={close} />
          <motion.div
            ref={panel}
            className="frame-drawer__panel"
            role="dialog"
            aria-modal="true"
            aria-label={label}
            tabIndex={-1}
            {...panelPreset}
            drag="x"
            dragConstraints={{ left: -360, right: 0 }}
            dragElastic={0.08}
            dragSnapToOrigin
            dragDirectionLock
            onDragEnd={(_, info) => { if (dragCloses(info.offset.x, info.velocity.x)) close(); }}
          >
            {children}
          </motion.div>
        </div>
      )}
    </Presence>
  );
}

/** The button screens place at the start of their header; only on narrow layouts. */
export function DrawerMenuButton() {
  const { t } = useTranslation('common');
  const narrow = useNarrow();
  const openDrawer = useDrawer((s) => s.openDrawer);
  if (!narrow) return null;
  return <IconButton label={t('nav.openMenu')} icon={<MenuIcon />} onClick={openDrawer} />;
}
