import { useTranslation } from '@/i18n';
import { Select } from '@/frame/ui';
import { useCustomization } from '../customizationStore';
import { CHAT_FONTS, fontStack } from '../preferences';
import { SettingsField } from '../highlight';
import { reportFailure } from '../useSaveAction';

export function AppearanceSection() {
  const { t } = useTranslation('settings');
  const font = useCustomization((s) => s.preferences.chat_font);
  const reduce = useCustomization((s) => s.preferences.reduce_motion);
  const update = useCustomization((s) => s.updatePreferences);
  const known = CHAT_FONTS.some((f) => f.id === font) ? font : CHAT_FONTS[0].id;

  return (
    <div className="settings-form">
      <SettingsField id="chatFont">
        <Select
          label={t('appearance.chatFont')}
          hint={t('appearance.chatFontHint')}
          value={known}
          onChange={(e) => reportFailure(update({ chat_font: e.target.value }))}
          options={CHAT_FONTS.map((f) => ({ value: f.id, label: f.label }))}
        />
        <p className="settings-preview" style={{ fontFamily: fontStack(known) }}>{t('appearance.preview')}</p>
      </SettingsField>
      <SettingsField id="reduceMotion">
        <Select
          label={t('appearance.motion')}
          hint={t('appearance.motionHint')}
          value={reduce ? 'reduced' : 'full'}
          onChange={(e) => reportFailure(update({ reduce_motion: e.target.value === 'reduced' }))}
          options={[
            { value: 'full', label: t('appearance.motionFull') },
            { value: 'reduced', label: t('appearance.motionReduced') },
          ]}
        />
      </SettingsField>
    </div>
  );
}
