import type { ReactNode } from 'react';
import { Toaster as Sonner, toast } from 'sonner';
import { CircleAlert, CircleCheck, Info, TriangleAlert } from 'lucide-react';
import { useReducedMotion } from '../motion';

export const NOTIFY_DURATION_MS = 4000;
export const NOTIFY_VISIBLE = 4;

/** The notification area: bottom right, four at most, each for four seconds. */
export function Toaster() {
  const reduced = useReducedMotion();
  return (
    <Sonner
      position="bottom-right"
      offset={16}
      mobileOffset={16}
      gap={8}
      visibleToasts={NOTIFY_VISIBLE}
      duration={NOTIFY_DURATION_MS}
      expand
      theme="dark"
      className={reduced ? 'brivan-toaster brivan-toaster-still' : 'brivan-toaster'}
      icons={{
        success: <CircleCheck size={16} className="ui-toast__icon ui-toast__icon--success" />,
        error: <CircleAlert size={16} className="ui-toast__icon ui-toast__icon--error" />,
        warning: <TriangleAlert size={16} className="ui-toast__icon ui-toast__icon--warning" />,
        info: <Info size={16} className="ui-toast__icon ui-toast__icon--info" />,
      }}
      toastOptions={{ classNames: { toast: 'ui-toast', title: 'ui-toast__title', description: 'ui-toast__description' } }}
    />
  );
}

interface NotifyOptions {
  description?: ReactNode;
  id?: string | number;
  /** How long it stays, in ms (default four seconds). */
  duration?: number;
}

/** Shows a notification; `notify(title)` is plain, the named kinds carry their icon. */
export const notify = Object.assign(
  (title: ReactNode, options?: NotifyOptions) => toast(title, options),
  {
    success: (title: ReactNode, options?: NotifyOptions) => toast.success(title, options),
    error: (title: ReactNode, options?: NotifyOptions) => toast.error(title, options),
    warning: (title: ReactNode, options?: NotifyOptions) => toast.warning(title, options),
    info: (title: ReactNode, options?: NotifyOptions) => toast.info(title, options),
    dismiss: (id?: string | number) => toast.dismiss(id),
  },
);
