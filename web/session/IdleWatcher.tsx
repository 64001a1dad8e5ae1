import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/frame/ui/Button';
import { useSession } from './store';
import { isDesktop, isViewerWindow, listen, type Unlisten } from '@/bridge';
import { ACTIVITY_EVENT, ACTIVITY_EVENTS, TICK_MS, idleVerdict } from './idleTimer';
import './idle.css';

/** Signs an inactive user out, with a countdown bar during the last stretch. */
export function IdleWatcher() {
  // A desktop viewer window leaves the count to the main window, which hears of its activity.
  const active = useSession((s) => s.token !== null && s.idleMinutes > 0) && !isViewerWindow();
  const idleMinutes = useSession((s) => s.idleMinutes);
  if (!active) return null;
  // A new time-out or a new session starts the count afresh.
  return <IdleCountdown key={idleMinutes} timeoutMs={idleMinutes * 60_000} />;
}

function IdleCountdown({ timeoutMs }: { timeoutMs: number }) {
  const { t } = useTranslation('auth');
  const token = useSession((s) => s.token);
  const lastActivity = useRef(Date.now());
  const [seconds, setSeconds] = useState<number | null>(null);

  useEffect(() => {
    lastActivity.current = Date.now();
    setSeconds(null);
  }, [token]);

  useEffect(() => {
    const touch = () => {
      lastActivity.current = Date.now();
    };
    const signOut = () => {
      clearInterval(timer);
      useSession.getState().logout('idle');
    };
    // After a suspend the time-out may have passed while the page was hidden: judge the
    // elapsed time before the page's return counts as activity.
    const onVisible = () => {
      if (document.visibilityState !== 'visible') return;
      if (idleVerdict(timeoutMs, lastActivity.current, Date.now()).kind === 'signOut') signOut();
      else touch();
    };
    const listenerOptions: AddEventListenerOptions = { capture: true, passive: true };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, touch, listenerOptions);
    document.addEventListener('visibilitychange', onVisible);
    // Activity in a desktop viewer window counts as activity here.
    let unlisten: Unlisten | undefined;
    let stopped = false;
    if (isDesktop()) {
      listen(ACTIVITY_EVENT, touch).then(
        (stop) => (stopped ? stop() : (unlisten = stop)),
        () => undefined,
      );
    }

    const timer = setInterval(() => {
      const verdict = idleVerdict(timeoutMs, lastActivity.current, Date.now());
      if (verdict.kind === 'signOut') {
        signOut();
      } else {
        setSeconds(verdict.kind === 'warn' ? verdict.seconds : null);
      }
    }, TICK_MS);

    return () => {
      stopped = true;
      unlisten?.();
      clearInterval(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, touch, listenerOptions);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [timeoutMs]);

  if (seconds === null) return null;
  return (
    <div className="brivan-idle" role="status" aria-live="polite">
      <span className="brivan-idle__text">{t('idle.warning', { seconds })}</span>
      <Button
        variant="primary"
        size="sm"
        onClick={() => {
          lastActivity.current = Date.now();
          setSeconds(null);
        }}
      >
        {t('idle.stay')}
      </Button>
    </div>
  );
}
