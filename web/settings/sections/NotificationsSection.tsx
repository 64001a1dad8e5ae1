import { useTranslation } from '@/i18n';
import { Switch } from '@/frame/ui';
import { useCustomization } from '../customizationStore';
import { SettingsField } from '../highlight';
import { reportFailure } from '../useSaveAction';

export function NotificationsSection() {
  const { t } = useTranslation('settings');
  const on = useCustomization((s) => s.preferences.notify_on_completion);
  const update = useCustomization((s) => s.updatePreferences);
  return (
    <div className="settings-form">
      <SettingsField id="notifyOnCompletion">
        <Switch
          label={t('notifications.notifyOnCompletion')}
          hint={t('notifications.notifyOnCompletionHint')}
          checked={on}
          onChange={(checked) => reportFailure(update({ notify_on_completion: checked }))}
        />
      </SettingsField>
    </div>
  );
}
