import { useEffect, useState } from 'react';

export const LOCK_TICK_MS = 1_000;

/** A lock deadline that redraws every second and clears itself once passed. */
export function useLock() {
  const [until, setUntil] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (until === null) return;
    setNow(Date.now());
    const timer = window.setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= until) setUntil(null);
    }, LOCK_TICK_MS);
    return () => window.clearInterval(timer);
  }, [until]);

  const remaining = until === null ? 0 : until - now;
  return { locked: until !== null && remaining > 0, remaining, lockUntil: setUntil };
}
