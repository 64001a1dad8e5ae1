import { useEffect, useState } from 'react';
import { Building2, Plus } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, EmptyState, TextArea, TextField } from '@/frame/ui';
import { AdminPage, AdminTable, ConfirmDialog, EditSheet, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, useDepartments, type Department, type DepartmentBody } from '../api';
import { instructionsPreview } from './departmentText';

interface SheetTarget { department: Department | null; serial: number }

/** Departments group users and carry the instructions the server prepends to their chats. */
export function DepartmentsPage() {
  const { t } = useTranslation('admin');
  const departments = useDepartments();
  const list = departments.data ?? [];
  const [sheet, setSheet] = useState<SheetTarget | null>(null);
  const [deleting, setDeleting] = useState<Department | null>(null);

  const remove = useAdminWrite<Department>({
    run: (d) => adminApi.deleteDepartment(d.id),
    invalidates: 'deleteDepartment',
    success: t('departments.toast.deleted'),
    failure: t('departments.toast.deleteFailed'),
    onSuccess: (_, d) => {
      setDeleting(null);
      setSheet((open) => (open?.department?.id === d.id ? null : open));
    },
  });

  const open = (department: Department | null) => setSheet({ department, serial: Date.now() + Math.random() });
  const newAction = <Button variant="primary" icon={<Plus size={14} />} onClick={() => open(null)}>{t('departments.new')}</Button>;

  const columns: AdminColumn<Department>[] = [
    { key: 'name', header: t('departments.col.name'), render: (d) => <strong>{d.name}</strong> },
    { key: 'users', header: t('departments.col.users'), align: 'end', render: (d) => d.users_count ?? 0 },
    {
      key: 'instructions', header: t('departments.col.instructions'), grow: true,
      render: (d) => {
        const preview = instructionsPreview(d.instructions);
        return preview ?? <span className="admin-text-muted">{t('departments.instructionsEmpty')}</span>;
      },
    },
  ];

  return (
    <AdminPage title={t('departments.title')} description={t('departments.description')} actions={newAction} loading={departments.isPending}>
      {departments.isError && !departments.data && <p className="admin-text-danger" role="alert">{departments.error.message}</p>}
      {list.length === 0 && !departments.isError ? (
        <EmptyState card icon={<Building2 />} title={t('departments.empty.title')} description={t('departments.empty.description')} />
      ) : (
        <AdminTable caption={t('departments.title')} columns={columns} rows={list} rowKey={(d) => d.id} onRowClick={(d) => open(d)} />
      )}
      <DepartmentSheet target={sheet} onClose={() => setSheet(null)} onDelete={(d) => setDeleting(d)} />
      <ConfirmDialog
        open={deleting !== null}
        title={t('departments.confirmDelete.title', { name: deleting?.name ?? '' })}
        description={t('departments.confirmDelete.description')}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
    </AdminPage>
  );
}

function DepartmentSheet({ target, onClose, onDelete }: {
  target: SheetTarget | null; onClose: () => void; onDelete: (d: Department) => void;
}) {
  const { t } = useTranslation('admin');
  const department = target?.department ?? null;
  const [form, setForm] = useState<DepartmentBody>({ name: '', instructions: '' });

  useEffect(() => {
    if (target) setForm({ name: target.department?.name ?? '', instructions: target.department?.instructions ?? '' });
  }, [target]);

  const save = useAdminWrite<DepartmentBody>({
    run: (body) => (department ? adminApi.updateDepartment(department.id, body) : adminApi.createDepartment(body)),
    invalidates: 'department',
    success: department ? t('departments.toast.updated') : t('departments.toast.created'),
    failure: department ? t('departments.toast.saveFailed') : t('departments.toast.createFailed'),
    onSuccess: onClose,
  });

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={department ? department.name : t('departments.sheet.newTitle')}
      description={department ? t('departments.sheet.editDescription') : t('departments.sheet.createDescription')}
      onDelete={department ? () => onDelete(department) : undefined}
      onSave={() => void save.run({ name: form.name.trim(), instructions: form.instructions })}
      saving={save.busy}
      saveDisabled={form.name.trim() === ''}
    >
      <TextField label={t('departments.sheet.name')} placeholder={t('departments.sheet.namePlaceholder')} autoFocus
        value={form.name} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
      <TextArea label={t('departments.sheet.instructions')} mono minRows={6} maxRows={20}
        hint={t('departments.sheet.instructionsHint')} placeholder={t('departments.sheet.instructionsPlaceholder')}
        value={form.instructions} onChange={(e) => setForm((f) => ({ ...f, instructions: e.target.value }))} />
    </EditSheet>
  );
}
