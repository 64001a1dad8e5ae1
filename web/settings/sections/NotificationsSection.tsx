import { useState } from 'react';
import { isDesktop } from '@/bridge';
import { useTranslation } from '@/i18n';
import { Switch } from '@/frame/ui';
import { useCustomization } from '../customizationStore';
import { SettingsField } from '../highlight';
import { reportFailure } from '../useSaveAction';

type Permission = NotificationPermission | 'unsupported';

/** Whether the browser lets this page show notifications; the desktop app needs no permission. */
function browserPermission(): Permission | null {
  if (isDesktop()) return null;
  return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
}

export function NotificationsSection() {
  const { t } = useTranslation('settings');
  const on = useCustomization((s) => s.preferences.notify_on_completion);
  const update = useCustomization((s) => s.updatePreferences);
  const [permission, setPermission] = useState(browserPermission);

  const change = (checked: boolean) => {
    reportFailure(update({ notify_on_completion: checked }));
    // Switching on is the moment to ask the browser, while the user's click still counts.
    if (checked && permission === 'default') {
      void Notification.requestPermission().then(setPermission, () => setPermission(browserPermission()));
    }
  };

  const blocked = on && (permission === 'denied' || permission === 'unsupported');
  const why = permission === 'unsupported' ? t('notifications.unsupported') : t('notifications.blocked');
  return (
    <div className="settings-form">
      <SettingsField id="notifyOnCompletion">
        <Switch
          label={t('notifications.notifyOnCompletion')}
          hint={blocked ? why : t('notifications.notifyOnCompletionHint')}
          checked={on}
          onChange={change}
        />
      </SettingsField>
      {blocked && <p className="settings-notice" role="status">{t('notifications.blockedNotice')}</p>}
    </div>
  );
}
