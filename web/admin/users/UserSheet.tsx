import { useEffect, useRef, useState } from 'react';
import { Download, Eraser } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Dialog, Select, Switch, TextField, notify } from '@/frame/ui';
import { EditSheet, useAdminWrite } from '../kit';
import { adminApi, adminExports, exportDate, saveExport, useDepartments, useRoles, type AdminUser, type Role } from '../api';
import { emptyUserForm, newUserBody, userForm, userPatch, type UserForm } from './userForm';

export interface UserSheetProps {
  target: { user: AdminUser | null; serial: number } | null;
  onClose: () => void;
  onDelete: (user: AdminUser) => void;
}

/** Creates an account, or edits one with its role, department, state and subject rights. */
const NO_ROLES: readonly Role[] = [];

export function UserSheet({ target, onClose, onDelete }: UserSheetProps) {
  const { t } = useTranslation('admin');
  const user = target?.user ?? null;
  const roles = useRoles().data ?? NO_ROLES;
  const departments = useDepartments().data ?? [];
  const [form, setForm] = useState<UserForm>(() => emptyUserForm(roles));
  const [legalHold, setLegalHold] = useState(false);
  // The user the sheet shows now: an answer about anyone else arrives too late to be drawn here.
  const shown = useRef<string | null>(null);
  shown.current = user?.id ?? null;
  const firstRole = roles[0]?.id ?? '';

  // Rebuilt whenever the sheet opens or another record is chosen; a change of the roles alone never rebuilds it.
  useEffect(() => {
    if (!target) return;
    setForm(target.user ? userForm(target.user) : emptyUserForm(roles));
    setLegalHold(target.user?.legal_hold === true);
  }, [target]);

  // Roles that arrive after the sheet opened give a new user the first role; what was typed stays.
  useEffect(() => {
    if (firstRole) setForm((f) => (f.role_id === '' ? { ...f, role_id: firstRole } : f));
  }, [firstRole]);

  const holdChanged = (userId: string, on: boolean) => {
    if (shown.current === userId) setLegalHold(on);
  };

  const set = <K extends keyof UserForm>(key: K, value: UserForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = useAdminWrite<UserForm>({
    run: (f) => (user ? adminApi.updateUser(user.id, userPatch(f)) : adminApi.createUser(newUserBody(f))),
    invalidates: 'user',
    success: user ? t('users.toast.updated') : t('users.toast.created'),
    failure: t('users.toast.saveFailed'),
    onSuccess: onClose,
  });

  const roleOptions = roles.map((r) => ({ value: r.id, label: r.is_admin ? t('users.sheet.roleAdmin', { name: r.name }) : r.name }));
  const departmentOptions = [{ value: '', label: t('users.sheet.noDepartment') }, ...departments.map((d) => ({ value: d.id, label: d.name }))];

  return (
    <EditSheet
      open={target !== null}
      onClose={onClose}
      title={user ? user.username : t('users.sheet.newTitle')}
      description={user ? t('users.sheet.editDescription') : t('users.sheet.newDescription')}
      onDelete={user ? () => onDelete(user) : undefined}
      onSave={() => void save.run(form)}
      saving={save.busy}
    >
      <TextField label={t('users.sheet.username')} placeholder={t('users.sheet.usernamePlaceholder')} autoComplete="off"
        value={form.username} onChange={(e) => set('username', e.target.value)} />
      <TextField label={t('users.sheet.displayName')} placeholder={t('users.sheet.displayNamePlaceholder')}
        value={form.display_name} onChange={(e) => set('display_name', e.target.value)} />
      {!user && (
        <TextField label={t('users.sheet.password')} type="password" autoComplete="new-password" hint={t('users.sheet.passwordHint')}
          value={form.password} onChange={(e) => set('password', e.target.value)} />
      )}
      <Select label={t('users.sheet.role')} options={roleOptions} value={form.role_id} onChange={(e) => set('role_id', e.target.value)} />
      <Select label={t('users.sheet.department')} options={departmentOptions} value={form.department_id}
        onChange={(e) => set('department_id', e.target.value)} />
      {user && <Switch label={t('users.sheet.active')} checked={form.is_active} onChange={(v) => set('is_active', v)} />}
      {user && target && (
        <SubjectRights key={target.serial + user.id} user={user} legalHold={legalHold} onLegalHold={holdChanged} onErased={onClose} />
      )}
    </EditSheet>
  );
}

interface SubjectRightsProps {
  user: AdminUser;
  legalHold: boolean;
  onLegalHold: (userId: string, on: boolean) => void;
  onErased: () => void;
}

/** Duties towards one person's data: legal hold, export and erasure. Keyed by the user, so a switch clears it. */
function SubjectRights({ user, legalHold, onLegalHold, onErased }: SubjectRightsProps) {
  const { t } = useTranslation('admin');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [exporting, setExporting] = useState(false);
  const [erasing, setErasing] = useState(false);
  const [confirmText, setConfirmText] = useState('');

  const hold = useAdminWrite<boolean>({
    run: (on) => adminApi.setLegalHold(user.id, on),
    invalidates: 'user',
    success: (_, on) => (on ? t('users.subject.holdOn') : t('users.subject.holdOff')),
    failure: t('users.subject.holdFailed'),
  });

  const erase = useAdminWrite<void>({
    run: () => adminApi.eraseUser(user.id),
    invalidates: 'user',
    success: t('users.subject.eraseDone'),
    failure: t('users.subject.eraseFailed'),
    onSuccess: () => {
      setErasing(false);
      setConfirmText('');
      onErased();
    },
  });

  const toggleHold = async (on: boolean) => {
    // The sheet shows the new state as soon as the server accepts it, before the list reloads.
    const previous = legalHold;
    const done = await hold.run(on);
    onLegalHold(user.id, done ? on : previous);
  };

  const download = async () => {
    setExporting(true);
    try {
      await saveExport(adminExports.userData(user.id), { from, to }, `brivan-user-${user.username || 'account'}-${exportDate()}.zip`);
      notify.success(t('users.subject.exportDone'));
    } catch (error) {
      notify.error(t('users.subject.exportFailed'), { description: error instanceof Error ? error.message : String(error) });
    } finally {
      setExporting(false);
    }
  };

  return (
    <section className="admin-subject" aria-labelledby="admin-subject-title">
      <hr className="admin-divider" />
      <h3 id="admin-subject-title" className="admin-subject__title">{t('users.subject.title')}</h3>
      <p className="admin-subject__text">{t('users.subject.description')}</p>
      <Switch label={t('users.subject.legalHold')} hint={t('users.subject.legalHoldHint')} checked={legalHold}
        disabled={hold.busy} onChange={(on) => void toggleHold(on)} />
      <div className="admin-subject__block">
        <strong>{t('users.subject.export')}</strong>
        <p className="admin-subject__text">{t('users.subject.exportHint')}</p>
        <div className="admin-subject__row">
          <TextField label={t('users.subject.exportFrom')} type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
          <TextField label={t('users.subject.exportTo')} type="date" value={to} onChange={(e) => setTo(e.target.value)} />
          <Button icon={<Download size={14} />} loading={exporting} onClick={() => void download()}>{t('users.subject.exportAction')}</Button>
        </div>
      </div>
      <div className="admin-subject__block">
        <Button variant="danger" icon={<Eraser size={14} />} disabled={legalHold} onClick={() => { setConfirmText(''); setErasing(true); }}>
          {t('users.subject.erase')}
        </Button>
        {legalHold && <p className="admin-text-warning">{t('users.subject.eraseHeld')}</p>}
      </div>
      <Dialog
        open={erasing}
        onClose={() => setErasing(false)}
        size="sm"
        title={t('users.subject.eraseTitle', { username: user.username })}
        footer={(
          <>
            <Button onClick={() => setErasing(false)}>{t('common.cancel')}</Button>
            <Button variant="danger" loading={erase.busy} disabled={confirmText !== user.username} onClick={() => void erase.run()}>
              {t('users.subject.eraseAction')}
            </Button>
          </>
        )}
      >
        <p className="admin-confirm__text">{t('users.subject.eraseDescription')}</p>
        <TextField label={t('users.subject.eraseConfirm', { username: user.username })} autoFocus autoComplete="off"
          value={confirmText} onChange={(e) => setConfirmText(e.target.value)} />
      </Dialog>
    </section>
  );
}
