import { LANGUAGES, useTranslation } from '@/i18n';
import { Select, Switch } from '@/frame/ui';
import { useSkillTranslation } from '@/skills';
import { useCustomization } from '../customizationStore';
import { RESPONSE_LANGUAGES } from '../preferences';
import { SettingsField } from '../highlight';
import { reportFailure } from '../useSaveAction';

export function LanguageSection() {
  const { t } = useTranslation(['settings', 'common']);
  const uiLanguage = useCustomization((s) => s.preferences.ui_language);
  const response = useCustomization((s) => s.preferences.response_language);
  const translate = useSkillTranslation((s) => s.enabled);
  const store = useCustomization.getState;

  const responseLabel = (code: string) =>
    code === 'auto' ? t('settings:language.response.auto')
      : code === 'en' ? t('settings:language.response.en')
        : code === 'ru' ? t('settings:language.response.ru') : t('common:language.hy');

  return (
    <div className="settings-form">
      <SettingsField id="uiLanguage">
        <Select
          label={t('settings:language.uiLanguage')}
          hint={t('settings:language.uiLanguageHint')}
          value={uiLanguage}
          onChange={(e) => reportFailure(store().setLanguage(e.target.value))}
          options={LANGUAGES.map((code) => ({ value: code, label: t(`common:language.${code}`) }))}
        />
      </SettingsField>
      <SettingsField id="responseLanguage">
        <Select
          label={t('settings:language.responseLanguage')}
          hint={t('settings:language.responseLanguageHint')}
          value={response}
          onChange={(e) => reportFailure(store().updatePreferences({ response_language: e.target.value }))}
          options={RESPONSE_LANGUAGES.map((code) => ({ value: code, label: responseLabel(code) }))}
        />
      </SettingsField>
      <SettingsField id="translateBuiltinSkills">
        <Switch
          label={t('settings:language.translateBuiltinSkills')}
          hint={t('settings:language.translateBuiltinSkillsHint')}
          checked={translate}
          onChange={(checked) => store().setTranslateBuiltinSkills(checked)}
        />
      </SettingsField>
    </div>
  );
}
