import { useEffect, useState } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Select, Switch, TextArea, TextField, notify } from '@/frame/ui';
import { SKILL_ICON_NAMES, SkillIcon, skillIconName } from '@/skills';
import { ADMIN_TOOLS, EditSheet, GrantList, useAdminWrite } from '../kit';
import { adminApi, useKbList, type AdminSkill, type SkillBody } from '../api';
import { useModelIds } from '../endpoints';
import { emptySkillForm, isBuiltin, skillForm } from './skillForm';

export interface SkillSheetTarget { skill: AdminSkill | null; serial: number }

interface SkillSheetProps {
  target: SkillSheetTarget | null;
  onClose: () => void;
  onDelete: (skill: AdminSkill) => void;
  onReset: (skill: AdminSkill) => void;
}

/** Creates or edits one skill; the form is rebuilt from the record each time the sheet opens. */
export function SkillSheet({ target, onClose, onDelete, onReset }: SkillSheetProps) {
  const { t } = useTranslation('admin');
  const skill = target?.skill ?? null;
  const [form, setForm] = useState<SkillBody>(emptySkillForm);
  const models = useModelIds();
  const kbs = useKbList(target !== null);

  useEffect(() => {
    if (target) setForm(target.skill ? skillForm(target.skill) : emptySkillForm());
  }, [target]);

  const set = <K extends keyof SkillBody>(key: K, value: SkillBody[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = useAdminWrite<SkillBody>({
    run: (body) => (skill ? adminApi.updateSkill(skill.id, body) : adminApi.createSkill(body)),
    invalidates: 'skill',
    success: skill ? t('skills.saved') : t('skills.created'),
    failure: t('skills.saveFailed'),
    onSuccess: onClose,
  });

  const submit = () => {
    if (form.name.trim() === '') {
      notify.error(t('skills.nameRequired'));
      return;
    }
    void save.run(form);
  };

  // A model chosen earlier stays offered even while no endpoint serves it, so saving does not drop it.
  const modelIds = form.default_model && !models.includes(form.default_model) ? [...models, form.default_model] : models;
  const builtin = skill !== null && isBuiltin(skill);

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={skill ? skill.name : t('skills.editor.newTitle')}
      description={t('skills.editor.description')}
      onDelete={skill && !builtin ? () => onDelete(skill) : undefined}
      startActions={builtin && skill ? <Button onClick={() => onReset(skill)}>{t('skills.reset')}</Button> : undefined}
      onSave={submit}
      saving={save.busy}
    >
      {skill?.slug && (
        <p className="admin-skill-identifier">
          <span className="admin-text-muted">{t('skills.editor.slug')}</span>
          <span className="ui-mono">{skill.slug}</span>
        </p>
      )}
      <TextField label={t('skills.editor.name')} placeholder={t('skills.editor.namePlaceholder')} value={form.name}
        onChange={(e) => set('name', e.target.value)} />
      <div className="admin-skill-icon-field">
        <Select label={t('skills.editor.icon')} value={skillIconName(form.icon)}
          options={SKILL_ICON_NAMES.map((name) => ({ value: name, label: name }))}
          onChange={(e) => set('icon', e.target.value)} />
        <span className="admin-skill__icon admin-skill__icon--preview"><SkillIcon name={form.icon} size={18} /></span>
      </div>
      <TextField label={t('skills.editor.descriptionLabel')} placeholder={t('skills.editor.descriptionPlaceholder')}
        value={form.description} onChange={(e) => set('description', e.target.value)} />
      <TextArea label={t('skills.editor.about')} rows={6} minRows={6} placeholder={t('skills.editor.aboutPlaceholder')}
        hint={t('skills.editor.aboutHint')} value={form.about} onChange={(e) => set('about', e.target.value)} />
      <TextArea label={t('skills.editor.systemPrompt')} rows={12} minRows={12} mono
        placeholder={t('skills.editor.systemPromptPlaceholder')} hint={t('skills.editor.systemPromptHint')}
        value={form.system_prompt} onChange={(e) => set('system_prompt', e.target.value)} />
      <GrantList label={t('skills.editor.tools')} ofText={t('skills.editor.of')}
        options={ADMIN_TOOLS.map((tool) => ({ value: tool.name, label: tool.name, hint: tool.hint }))}
        value={form.tool_names} onChange={(v) => set('tool_names', v)} />
      <GrantList label={t('skills.editor.knowledge')} ofText={t('skills.editor.of')} emptyText={t('skills.editor.noKbs')} pending={kbs.isPending}
        options={(kbs.data ?? []).map((k) => ({ value: k.id, label: k.name, hint: `${k.document_count}${t('skills.editor.docs')}` }))}
        value={form.kb_ids} onChange={(v) => set('kb_ids', v)} />
      <Select label={t('skills.editor.defaultModel')} value={form.default_model ?? ''}
        options={[{ value: '', label: t('skills.editor.globalDefault') }, ...modelIds.map((id) => ({ value: id, label: id }))]}
        onChange={(e) => set('default_model', e.target.value === '' ? null : e.target.value)} />
      <Switch label={t('skills.editor.enabled')} hint={t('skills.editor.enabledHint')} checked={form.enabled}
        onChange={(v) => set('enabled', v)} />
      <Switch label={t('skills.editor.isDefault')} hint={t('skills.editor.isDefaultHint')} checked={form.is_default}
        onChange={(v) => set('is_default', v)} />
    </EditSheet>
  );
}
