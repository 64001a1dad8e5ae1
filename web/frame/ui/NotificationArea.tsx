import { Toaster as Sonner } from 'sonner';
import { CircleAlert, CircleCheck, Info, TriangleAlert } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '../motion';
import { NOTIFY_DURATION_MS, NOTIFY_VISIBLE } from './notify';

// The library's default Alt+T would be a global shortcut of its own, named in English.
const NO_HOTKEY: string[] = [];

/** The notification area itself: bottom right, four at most, each for four seconds. */
export function NotificationArea() {
  const { t } = useTranslation('common');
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
      hotkey={NO_HOTKEY}
      customAriaLabel={t('notificationArea')}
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
