import { useState, type FormEvent } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, Dialog, Select, TextArea, TextField, notify } from '@/frame/ui';
import { isAdmin, useSession } from '@/session/store';
import { projectKeys, projectsApi } from './api';
import { createProjectBody, type CreateForm } from './logic';

const EMPTY: CreateForm = { name: '', description: '', departmentId: '' };

export interface CreateProjectDialogProps {
  open: boolean;
  onClose(): void;
}

/** Names a new project; administrators may share it with one department. Opens the project on success. */
export function CreateProjectDialog({ open, onClose }: CreateProjectDialogProps) {
  const { t } = useTranslation('projects');
  const client = useQueryClient();
  const navigate = useNavigate();
  const admin = useSession((s) => isAdmin(s.user));
  const [form, setForm] = useState<CreateForm>(EMPTY);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const departments = useQuery({
    queryKey: projectKeys.departments,
    queryFn: ({ signal }) => projectsApi.departments(signal),
    enabled: open && admin,
  });

  const close = () => {
    setForm(EMPTY);
    setError(null);
    onClose();
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    setError(null);
    const body = createProjectBody(form, admin);
    if (!body) {
      setError(t('dialog.name.label'));
      return;
    }
    setBusy(true);
    try {
      const created = await projectsApi.create(body);
      await client.invalidateQueries({ queryKey: projectKeys.list });
      notify.success(t('toast.created'));
      close();
      navigate(`/projects/${encodeURIComponent(created.id)}`);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const set = (patch: Partial<CreateForm>) => setForm((f) => ({ ...f, ...patch }));
  const options = [
    { value: '', label: t('dialog.sharing.personal') },
    ...(departments.data?.items ?? []).map((d) => ({ value: d.id, label: t('dialog.sharing.department', { name: d.name }) })),
  ];

  return (
    <Dialog
      open={open}
      onClose={close}
      title={t('dialog.title')}
      size="md"
      footer={(
        <>
          <Button onClick={close}>{t('common:action.cancel')}</Button>
          <Button variant="primary" type="submit" form="project-create-form" loading={busy}>{t('dialog.submit')}</Button>
        </>
      )}
    >
      <form id="project-create-form" className="project-form" onSubmit={(e) => void submit(e)} noValidate>
        <TextField
          label={t('dialog.name.label')}
          placeholder={t('dialog.name.placeholder')}
          value={form.name}
          onChange={(e) => set({ name: e.target.value })}
          error={error ?? undefined}
          autoFocus
          maxLength={200}
        />
        <TextArea
          label={t('dialog.description.label')}
          placeholder={t('dialog.description.placeholder')}
          value={form.description}
          onChange={(e) => set({ description: e.target.value })}
          minRows={3}
          maxRows={6}
          onKeyDown={(e) => {
            // Enter submits the form from any field; a line break in the description takes Shift.
            if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) { e.preventDefault(); void submit(); }
          }}
        />
        {admin && (
          <Select
            label={t('dialog.sharing.label')}
            hint={t('dialog.sharing.hint')}
            options={options}
            value={form.departmentId}
            onChange={(e) => set({ departmentId: e.target.value })}
          />
        )}
      </form>
    </Dialog>
  );
}
