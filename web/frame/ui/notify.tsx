import { lazy, Suspense, useEffect, useState, type ReactNode } from 'react';

export const NOTIFY_DURATION_MS = 4000;
export const NOTIFY_VISIBLE = 4;

// The notification library arrives with the first notification: most first screens never show
// one, so it stays out of the script they wait for.
type Library = typeof import('sonner');
let library: Promise<Library> | undefined;
const loadLibrary = () => (library ??= import('sonner'));

const NotificationArea = lazy(() => import('./NotificationArea').then((m) => ({ default: m.NotificationArea })));

let wanted = false;
const waiting = new Set<() => void>();

function wantArea() {
  if (wanted) return;
  wanted = true;
  for (const show of waiting) show();
}

/** The notification area: bottom right, four at most, each for four seconds; mounted at the first notification. */
export function Toaster() {
  const [shown, setShown] = useState(wanted);
  useEffect(() => {
    if (wanted) {
      setShown(true);
      return;
    }
    const show = () => setShown(true);
    waiting.add(show);
    return () => {
      waiting.delete(show);
    };
  }, []);
  return shown ? <Suspense fallback={null}><NotificationArea /></Suspense> : null;
}

interface NotifyOptions {
  description?: ReactNode;
  id?: string | number;
  /** How long it stays, in ms (default four seconds). */
  duration?: number;
}

type Kind = 'success' | 'error' | 'warning' | 'info';

let lastId = 0;

// Every call goes through the one library promise, so notifications and dismissals keep the order
// they were asked in, whether the library was already there or not.
function show(kind: Kind | null, title: ReactNode, options?: NotifyOptions): string | number {
  const id = options?.id ?? `notice-${++lastId}`;
  wantArea();
  void loadLibrary().then(({ toast }) => {
    const withId = { ...options, id };
    if (kind) toast[kind](title, withId);
    else toast(title, withId);
  });
  return id;
}

/** Shows a notification; `notify(title)` is plain, the named kinds carry their icon. Returns its id. */
export const notify = Object.assign(
  (title: ReactNode, options?: NotifyOptions) => show(null, title, options),
  {
    success: (title: ReactNode, options?: NotifyOptions) => show('success', title, options),
    error: (title: ReactNode, options?: NotifyOptions) => show('error', title, options),
    warning: (title: ReactNode, options?: NotifyOptions) => show('warning', title, options),
    info: (title: ReactNode, options?: NotifyOptions) => show('info', title, options),
    dismiss: (id?: string | number) => {
      // Nothing to dismiss before the first notification.
      if (library) void library.then(({ toast }) => toast.dismiss(id));
    },
  },
);
