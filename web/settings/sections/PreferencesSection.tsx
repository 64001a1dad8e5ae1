import { useTranslation } from '@/i18n';
import { Button, TextArea } from '@/frame/ui';
import { useCustomization } from '../customizationStore';
import { SettingsField } from '../highlight';
import { useSaveAction } from '../useSaveAction';
import { useDraft } from '../useDraft';
import { INSTRUCTIONS_MAX_LENGTH } from '../preferences';

export function PreferencesSection() {
  const { t } = useTranslation('settings');
  const stored = useCustomization((s) => s.preferences.personal_instructions);
  const [text, setText] = useDraft((s) => s.preferences.personal_instructions);
  const { busy, run } = useSaveAction(t('actions.saved'));
  const dirty = text !== stored;

  return (
    <form
      className="settings-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (dirty && !busy) void run(() => useCustomization.getState().updatePreferences({ personal_instructions: text }));
      }}
    >
      <SettingsField id="personalInstructions">
        <TextArea
          label={t('preferences.personalInstructions')}
          hint={t('preferences.personalInstructionsHint')}
          placeholder={t('preferences.personalInstructionsPlaceholder')}
          mono
          minRows={6}
          maxRows={18}
          maxLength={INSTRUCTIONS_MAX_LENGTH}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </SettingsField>
      <div className="settings-form__actions">
        <Button variant="ghost" disabled={!dirty || busy} onClick={() => setText(stored)}>{t('actions.reset')}</Button>
        <Button type="submit" variant="primary" disabled={!dirty} loading={busy}>{t('actions.save')}</Button>
      </div>
    </form>
  );
}
