import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/frame/ui/Button';
import { useSession } from './store';
import { ACTIVITY_EVENTS, TICK_MS, idleVerdict } from './idleTimer';
import './idle.css';

/** Signs an inactive user out, with a countdown bar during the last stretch. */
export function IdleWatcher() {
  const active = useSession((s) => s.token !== null && s.idleMinutes > 0);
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
    const onVisible = () => {
      if (document.visibilityState === 'visible') touch();
    };
    const listenerOptions: AddEventListenerOptions = { capture: true, passive: true };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, touch, listenerOptions);
    document.addEventListener('visibilitychange', onVisible);

    const timer = setInterval(() => {
      const verdict = idleVerdict(timeoutMs, lastActivity.current, Date.now());
      if (verdict.kind === 'signOut') {
        clearInterval(timer);
        useSession.getState().logout('idle');
      } else {
        setSeconds(verdict.kind === 'warn' ? verdict.seconds : null);
      }
    }, TICK_MS);

    return () => {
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
