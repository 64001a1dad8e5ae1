import { useState } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Select, TextArea, TextField } from '@/frame/ui';
import type { Shortcut } from '@/chat';
import { checkDraft, COMMAND_MAX_LENGTH, SHORTCUT_TEXT_MAX_LENGTH, type ShortcutDraft, type ShortcutMode } from '../shortcutRules';

export interface ShortcutFormProps {
  initial?: Shortcut;
  others: ReadonlyArray<{ command: string }>;
  saving: boolean;
  onCancel(): void;
  onSubmit(draft: ShortcutDraft): void;
}

export function ShortcutForm({ initial, others, saving, onCancel, onSubmit }: ShortcutFormProps) {
  const { t } = useTranslation('settings');
  const [draft, setDraft] = useState<ShortcutDraft>(() => ({
    command: initial?.command ?? '',
    text: initial?.text ?? '',
    mode: initial?.mode === 'send' ? 'send' : 'insert',
  }));
  // Messages wait until the user has typed or tried to save.
  const [touched, setTouched] = useState(false);
  const errors = checkDraft(draft, others);
  const invalid = Boolean(errors.command || errors.text);
  const change = (patch: Partial<ShortcutDraft>) => { setTouched(true); setDraft({ ...draft, ...patch }); };

  return (
    <form
      className="settings-shortcut-form"
      aria-label={t(initial ? 'shortcuts.editTitle' : 'shortcuts.createTitle')}
      onSubmit={(e) => {
        e.preventDefault();
        setTouched(true);
        if (!invalid && !saving) onSubmit(draft);
      }}
    >
      <h4 className="settings-shortcut-form__title">{t(initial ? 'shortcuts.editTitle' : 'shortcuts.createTitle')}</h4>
      <TextField
        label={t('shortcuts.command')}
        hint={t('shortcuts.commandHint')}
        error={touched && errors.command ? t(`shortcuts.error.${errors.command}`, { count: COMMAND_MAX_LENGTH }) : undefined}
        placeholder={t('shortcuts.commandPlaceholder')}
        icon={<span className="ui-mono settings-shortcut-form__slash">/</span>}
        mono
        autoComplete="off"
        spellCheck={false}
        autoCapitalize="off"
        value={draft.command}
        onChange={(e) => change({ command: e.target.value })}
      />
      <TextArea
        label={t('shortcuts.text')}
        hint={t('shortcuts.textHint')}
        error={touched && errors.text ? t(`shortcuts.error.${errors.text}`) : undefined}
        placeholder={t('shortcuts.textPlaceholder')}
        minRows={4}
        maxRows={14}
        maxLength={SHORTCUT_TEXT_MAX_LENGTH}
        value={draft.text}
        onChange={(e) => change({ text: e.target.value })}
      />
      <Select
        label={t('shortcuts.mode')}
        hint={t('shortcuts.modeHint')}
        value={draft.mode}
        onChange={(e) => change({ mode: e.target.value as ShortcutMode })}
        options={[
          { value: 'insert', label: t('shortcuts.modes.insert') },
          { value: 'send', label: t('shortcuts.modes.send') },
        ]}
      />
      <div className="settings-form__actions">
        <Button variant="ghost" onClick={onCancel}>{t('shortcuts.actions.cancel')}</Button>
        <Button type="submit" variant="primary" loading={saving} disabled={invalid}>
          {t(initial ? 'shortcuts.actions.save' : 'shortcuts.actions.create')}
        </Button>
      </div>
    </form>
  );
}
