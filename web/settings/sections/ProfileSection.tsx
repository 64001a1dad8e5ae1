import { useTranslation } from '@/i18n';
import { Button, Select, TextField } from '@/frame/ui';
import { useCustomization } from '../customizationStore';
import { NAME_MAX_LENGTH, WORK_AREAS, type Profile } from '../preferences';
import { SettingsField } from '../highlight';
import { useSaveAction } from '../useSaveAction';
import { useDraft } from '../useDraft';

export function ProfileSection() {
  const { t } = useTranslation('settings');
  const stored = useCustomization((s) => s.profile);
  const [local, setLocal] = useDraft<Profile>((s) => s.profile);
  const { busy, run } = useSaveAction(t('actions.saved'));

  const dirty = (Object.keys(stored) as Array<keyof Profile>).some((k) => local[k] !== stored[k]);
  const edit = (field: keyof Profile) => (e: { target: { value: string } }) => setLocal({ ...local, [field]: e.target.value });

  return (
    <form
      className="settings-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (dirty && !busy) void run(() => useCustomization.getState().updateProfile(local));
      }}
    >
      <SettingsField id="fullName">
        <TextField label={t('profile.fullName')} hint={t('profile.fullNameHint')} placeholder={t('profile.fullNamePlaceholder')}
          value={local.full_name} onChange={edit('full_name')} autoComplete="name" maxLength={NAME_MAX_LENGTH} />
      </SettingsField>
      <SettingsField id="callName">
        <TextField label={t('profile.callName')} hint={t('profile.callNameHint')} placeholder={t('profile.callNamePlaceholder')}
          value={local.call_name} onChange={edit('call_name')} autoComplete="nickname" maxLength={NAME_MAX_LENGTH} />
      </SettingsField>
      <SettingsField id="workDescription">
        <Select
          label={t('profile.workDescription')}
          hint={t('profile.workDescriptionHint')}
          value={local.work_description}
          onChange={edit('work_description')}
          options={[
            { value: '', label: t('profile.workPlaceholder'), disabled: true },
            ...WORK_AREAS.map((area) => ({ value: area, label: t(`profile.work.${area}`) })),
          ]}
        />
      </SettingsField>
      <div className="settings-form__actions">
        <Button variant="ghost" disabled={!dirty || busy} onClick={() => setLocal(stored)}>{t('actions.reset')}</Button>
        <Button type="submit" variant="primary" disabled={!dirty} loading={busy}>{t('actions.save')}</Button>
      </div>
    </form>
  );
}
