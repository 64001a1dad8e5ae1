import { useEffect, useState } from 'react';
import { Plus, ShieldCheck, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, IconButton, Switch, TextField, notify } from '@/frame/ui';
import {
  ADMIN_TOOLS, AdminPage, AdminTable, ConfirmDialog, EditSheet, GrantList, useAdminWrite, type AdminColumn,
} from '../kit';
import { adminApi, useAdminSkills, useEndpoints, useKbList, useRoles, type Role, type RoleBody } from '../api';
import { collectModelIds } from '../endpoints';
import { emptyRoleForm, grantedKbNames, roleForm } from './roleForm';
import { TEXT } from './texts';

interface SheetTarget { role: Role | null; serial: number }

/** Permission bundles: which models, knowledge bases, tools and skills members reach. */
export function RolesPage() {
  const { t } = useTranslation('admin');
  const roles = useRoles();
  const list = roles.data ?? [];
  const [sheet, setSheet] = useState<SheetTarget | null>(null);
  const [deleting, setDeleting] = useState<Role | null>(null);

  const remove = useAdminWrite<Role>({
    run: (r) => adminApi.deleteRole(r.id),
    invalidates: 'deleteRole',
    success: TEXT.toast.deleted,
    failure: TEXT.toast.deleteFailed,
    onSuccess: (_, r) => {
      setDeleting(null);
      setSheet((open) => (open?.role?.id === r.id ? null : open));
    },
  });

  const open = (role: Role | null) => setSheet({ role, serial: Date.now() + Math.random() });
  const newAction = <Button variant="primary" icon={<Plus size={14} />} onClick={() => open(null)}>{TEXT.newRole}</Button>;

  const columns: AdminColumn<Role>[] = [
    { key: 'name', header: TEXT.col.role, render: (r) => <strong>{r.name}</strong> },
    { key: 'admin', header: TEXT.col.admin, render: (r) => (r.is_admin ? <Badge tone="accent">{TEXT.adminBadge}</Badge> : TEXT.none) },
    { key: 'models', header: TEXT.col.models, align: 'end', render: (r) => r.model_ids.length },
    { key: 'kbs', header: TEXT.col.knowledge, align: 'end', render: (r) => r.kb_ids.length },
    {
      key: 'tools', header: TEXT.col.tools,
      render: (r) => (r.tool_names.length > 0 ? (
        <span className="admin-badges">{r.tool_names.map((name) => <Badge key={name}>{name}</Badge>)}</span>
      ) : (
        <span className="admin-badges">
          {TEXT.none}
          {!r.is_admin && <Badge quiet title={t('roles.noTools.hint')}>{t('roles.noTools.badge')}</Badge>}
        </span>
      )),
    },
    { key: 'skills', header: TEXT.col.skills, align: 'end', render: (r) => r.skill_ids.length },
    {
      key: 'actions', header: <span className="ui-visually-hidden">{TEXT.col.actions}</span>,
      render: (r) => (
        <IconButton size="sm" variant="danger" label={TEXT.deleteRow + r.name} icon={<Trash2 size={14} />} onClick={() => setDeleting(r)} />
      ),
    },
  ];

  return (
    <AdminPage title={TEXT.title} description={TEXT.description} actions={newAction} loading={roles.isPending}>
      {roles.isError && !roles.data && <p className="admin-text-danger" role="alert">{roles.error.message}</p>}
      {list.length === 0 && !roles.isError ? (
        <EmptyState card icon={<ShieldCheck />} title={TEXT.emptyTitle} description={TEXT.emptyDescription} />
      ) : (
        <AdminTable caption={TEXT.caption} columns={columns} rows={list} rowKey={(r) => r.id} onRowClick={(r) => open(r)} />
      )}
      <RoleSheet target={sheet} onClose={() => setSheet(null)} onDelete={(r) => setDeleting(r)} />
      <ConfirmDialog
        open={deleting !== null}
        title={TEXT.confirmDelete(deleting?.name)}
        description={TEXT.confirmDescription}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
    </AdminPage>
  );
}

function RoleSheet({ target, onClose, onDelete }: { target: SheetTarget | null; onClose: () => void; onDelete: (r: Role) => void }) {
  const { t } = useTranslation('admin');
  const role = target?.role ?? null;
  const [form, setForm] = useState<RoleBody>(emptyRoleForm);
  const endpoints = useEndpoints();
  const models = collectModelIds(endpoints.data);
  const kbs = useKbList(target !== null);
  const skills = useAdminSkills(target !== null);
  const kbList = kbs.data ?? [];

  useEffect(() => {
    if (target) setForm(target.role ? roleForm(target.role) : emptyRoleForm());
  }, [target]);

  const set = <K extends keyof RoleBody>(key: K, value: RoleBody[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = useAdminWrite<RoleBody>({
    run: (body) => (role ? adminApi.updateRole(role.id, body) : adminApi.createRole(body)),
    invalidates: 'saveRole',
    success: role ? TEXT.toast.updated : TEXT.toast.created,
    failure: TEXT.toast.saveFailed,
    onSuccess: onClose,
  });

  const submit = () => {
    if (form.name.trim() === '') {
      notify.error(TEXT.toast.needsName);
      return;
    }
    void save.run(form);
  };

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={role ? role.name : TEXT.sheetNewTitle}
      description={TEXT.sheetDescription}
      onDelete={role ? () => onDelete(role) : undefined}
      onSave={submit}
      saving={save.busy}
    >
      <TextField label={TEXT.name} placeholder={TEXT.namePlaceholder} value={form.name} onChange={(e) => set('name', e.target.value)} />
      <Switch label={TEXT.administrator} hint={TEXT.administratorHint} checked={form.is_admin} onChange={(v) => set('is_admin', v)} />
      <GrantList label={TEXT.models} ofText={TEXT.of} emptyText={TEXT.modelsEmpty} pending={endpoints.isPending}
        options={models.map((id) => ({ value: id, label: id }))} value={form.model_ids} onChange={(v) => set('model_ids', v)} />
      <GrantList label={TEXT.knowledgeBases} ofText={TEXT.of} emptyText={TEXT.knowledgeEmpty} pending={kbs.isPending}
        options={kbList.map((k) => ({ value: k.id, label: k.name, hint: `${k.document_count}${TEXT.docs}` }))}
        value={form.kb_ids} onChange={(v) => set('kb_ids', v)} />
      <GrantList label={TEXT.tools} ofText={TEXT.of}
        options={ADMIN_TOOLS.map((tool) => ({ value: tool.name, label: tool.name, hint: tool.hint }))}
        value={form.tool_names} onChange={(v) => set('tool_names', v)} />
      {!form.is_admin && form.tool_names.length === 0 && <p className="admin-text-warning">{t('roles.noTools.hint')}</p>}
      <GrantList label={TEXT.skills} ofText={TEXT.of} emptyText={TEXT.skillsEmpty} pending={skills.isPending}
        options={(skills.data ?? []).map((s) => ({ value: s.id, label: s.name, hint: s.description }))}
        value={form.skill_ids} onChange={(v) => set('skill_ids', v)} />
      {role && role.kb_ids.length > 0 && (
        <p className="admin-subject__text">{TEXT.currentlyGranted}{grantedKbNames(role.kb_ids, kbList)}.</p>
      )}
    </EditSheet>
  );
}
