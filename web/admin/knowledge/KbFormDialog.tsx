import { useEffect, useState } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Dialog, TextArea, TextField } from '@/frame/ui';
import type { KnowledgeBase } from '@/knowledge';
import { GrantList } from '../kit';
import { useDepartments, type KbBody } from '../api';

export interface KbFormDialogProps {
  open: boolean;
  /** The base being edited; none when creating. */
  base?: KnowledgeBase | null;
  busy: boolean;
  onSave: (body: KbBody) => void;
  onClose: () => void;
}

const EMPTY: KbBody = { name: '', description: '', department_ids: [] };

function formOf(base: KnowledgeBase | null | undefined): KbBody {
  if (!base) return EMPTY;
  return { name: base.name, description: base.description ?? '', department_ids: [...(base.department_ids ?? [])] };
}

/** Name, description and the departments sharing a base; filled anew from the record each time it opens. */
export function KbFormDialog({ open, base, busy, onSave, onClose }: KbFormDialogProps) {
  const { t } = useTranslation('admin');
  const departments = useDepartments();
  const [form, setForm] = useState<KbBody>(EMPTY);
  // Only an opening resets the form: a list refetch while it is open must not wipe what is being typed.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => { if (open) setForm(formOf(base)); }, [open]);

  const name = form.name.trim();
  const submit = () => {
    if (name && !busy) onSave({ name, description: form.description.trim(), department_ids: form.department_ids });
  };
  const mode = base ? 'edit' : 'create';

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t(`knowledge.${mode}.title`)}
      description={t(`knowledge.${mode}.description`)}
      footer={(
        <>
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button variant="primary" loading={busy} disabled={name === ''} onClick={submit}>{t('common.save')}</Button>
        </>
      )}
    >
      <form className="admin-form" onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <TextField label={t('knowledge.field.name')} placeholder={t('knowledge.field.namePlaceholder')} autoFocus
          value={form.name} onChange={(e) => { const name = e.target.value; setForm((f) => ({ ...f, name })); }} />
        <TextArea label={t('knowledge.field.description')} placeholder={t('knowledge.field.descriptionPlaceholder')} rows={3} minRows={3}
          value={form.description} onChange={(e) => { const description = e.target.value; setForm((f) => ({ ...f, description })); }} />
        <div className="admin-kb-form__departments">
          <GrantList
            label={t('knowledge.field.departments')}
            ofText={t('knowledge.field.of')}
            emptyText={t('knowledge.field.departmentsEmpty')}
            pending={departments.isPending}
            options={(departments.data ?? []).map((d) => ({ value: d.id, label: d.name }))}
            value={form.department_ids}
            onChange={(department_ids) => setForm((f) => ({ ...f, department_ids }))}
          />
          <p className="admin-kb-form__hint">{t('knowledge.field.departmentsHint')}</p>
        </div>
      </form>
    </Dialog>
  );
}
