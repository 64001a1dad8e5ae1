import { useEffect, useState } from 'react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { ArrowDown, ArrowUp, KeyRound, Plus, Power, Search, Trash2, UserRound } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, IconButton, Spinner, TextField, notify } from '@/frame/ui';
import { formatAge } from '@/frame/formatAge';
import { copyText } from '@/chat/markdown/copyText';
import { AdminPage, AdminTable, ConfirmDialog, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, adminKeys, type AdminUser } from '../api';
import { UserSheet } from './UserSheet';
import { ResetPasswordDialog } from './ResetPasswordDialog';
import {
  INITIAL_LIST, offsetWithin, PAGE_SIZE, SEARCH_DELAY_MS, applySearch, pageRange, previousOffset, shortId, toggleSort, userQuery,
  type SortField,
} from './userQuery';

interface SheetTarget { user: AdminUser | null; serial: number }

/** Accounts: a paged, searchable, sortable table and the sheet that edits one account. */
export function UsersPage() {
  const { t } = useTranslation('admin');
  const [typed, setTyped] = useState('');
  const [list, setList] = useState(INITIAL_LIST);
  const query = userQuery(list);
  const users = useQuery({
    queryKey: adminKeys.usersPage(query),
    queryFn: () => adminApi.listUsers(query),
    placeholderData: keepPreviousData,
  });
  const [sheet, setSheet] = useState<SheetTarget | null>(null);
  const [resetting, setResetting] = useState<AdminUser | null>(null);
  const [deleting, setDeleting] = useState<AdminUser | null>(null);

  // The search applies once typing has paused.
  useEffect(() => {
    const timer = window.setTimeout(() => setList((s) => applySearch(s, typed)), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [typed]);

  const toggleActive = useAdminWrite<AdminUser>({
    run: (u) => adminApi.updateUser(u.id, { is_active: !u.is_active }),
    invalidates: 'user',
    success: (_, u) => (u.is_active ? t('users.toast.deactivated') : t('users.toast.activated')),
    failure: t('users.toast.stateFailed'),
  });

  const remove = useAdminWrite<AdminUser>({
    run: (u) => adminApi.deleteUser(u.id),
    invalidates: 'user',
    success: t('users.toast.deleted'),
    failure: t('users.toast.deleteFailed'),
    onSuccess: (_, u) => {
      setDeleting(null);
      setSheet((open) => (open?.user?.id === u.id ? null : open));
    },
  });

  const open = (user: AdminUser | null) => setSheet({ user, serial: Date.now() + Math.random() });
  const items = users.data?.items ?? [];
  const total = users.data?.total ?? 0;
  const answered = users.data !== undefined && !users.isPlaceholderData;

  // Deleting the last rows of the last page leaves it empty: step back to the last page with rows.
  useEffect(() => {
    if (!answered) return;
    setList((s) => {
      const offset = offsetWithin(s.offset, total);
      return offset === s.offset ? s : { ...s, offset };
    });
  }, [answered, total]);
  const range = pageRange(list.offset, total);

  const sortHeader = (field: SortField, label: string) => {
    const current = list.sort === field;
    return (
      <button type="button" className="admin-sort"
        onClick={() => setList((s) => toggleSort(s, field))}>
        {label}
        {current && (list.order === 'asc'
          ? <ArrowUp size={12} aria-label={t('users.sort.asc')} />
          : <ArrowDown size={12} aria-label={t('users.sort.desc')} />)}
      </button>
    );
  };

  const copyId = async (id: string) => {
    if (await copyText(id)) notify.success(t('users.copiedId'));
  };

  const columns: AdminColumn<AdminUser>[] = [
    {
      key: 'id', header: t('users.col.id'), mono: true,
      render: (u) => <button type="button" className="admin-link-button" title={u.id} onClick={() => void copyId(u.id)}>{shortId(u.id)}</button>,
    },
    { key: 'username', header: sortHeader('username', t('users.col.username')), render: (u) => <strong>{u.username}</strong> },
    { key: 'display_name', header: sortHeader('display_name', t('users.col.displayName')), render: (u) => u.display_name },
    { key: 'department', header: sortHeader('department', t('users.col.department')), render: (u) => u.department?.name ?? t('common.none') },
    {
      key: 'role', header: sortHeader('role', t('users.col.role')),
      render: (u) => <Badge tone={u.role.is_admin ? 'accent' : 'neutral'}>{u.role.name}</Badge>,
    },
    {
      key: 'active', header: t('users.col.active'),
      render: (u) => (
        <span className="admin-badges">
          {u.is_active ? <Badge dot tone="success">{t('users.activeYes')}</Badge> : <Badge dot tone="danger">{t('users.activeNo')}</Badge>}
          {u.legal_hold && <Badge tone="warning">{t('users.holdBadge')}</Badge>}
        </span>
      ),
    },
    {
      key: 'last_login_at', header: sortHeader('last_login_at', t('users.col.lastLogin')),
      render: (u) => (u.last_login_at ? formatAge(u.last_login_at) : t('users.lastLoginNever')),
    },
    {
      key: 'actions', header: <span className="ui-visually-hidden">{t('users.col.actions')}</span>,
      render: (u) => (
        <span className="admin-row-actions">
          <IconButton size="sm" label={t('users.action.reset', { username: u.username })} icon={<KeyRound size={14} />}
            onClick={() => setResetting(u)} />
          <IconButton size="sm" label={u.is_active ? t('users.action.deactivate') : t('users.action.activate')}
            icon={<Power size={14} />} onClick={() => void toggleActive.run(u)} />
          <IconButton size="sm" variant="danger" label={t('users.action.delete', { username: u.username })}
            icon={<Trash2 size={14} />} onClick={() => setDeleting(u)} />
        </span>
      ),
    },
  ];

  const newAction = <Button variant="primary" icon={<Plus size={14} />} onClick={() => open(null)}>{t('users.new')}</Button>;

  return (
    <AdminPage title={t('users.title')} description={t('users.description')} actions={newAction} loading={users.isPending}>
      <div className="admin-toolbar">
        <TextField aria-label={t('users.searchPlaceholder')} placeholder={t('users.searchPlaceholder')} icon={<Search size={14} />}
          value={typed} onChange={(e) => setTyped(e.target.value)} className="admin-toolbar__search" />
        {users.isFetching && !users.isPending && <Spinner size={14} />}
      </div>
      {users.isError && !users.data && <p className="admin-text-danger" role="alert">{users.error.message}</p>}
      {items.length === 0 && !users.isError ? (
        list.q
          ? <EmptyState card icon={<Search />} title={t('users.emptySearch.title')} description={t('users.emptySearch.description', { query: list.q })} />
          : <EmptyState card icon={<UserRound />} title={t('users.empty.title')} description={t('users.empty.description')} action={newAction} />
      ) : (
        <AdminTable caption={t('users.title')} columns={columns} rows={items} rowKey={(u) => u.id} onRowClick={(u) => open(u)} />
      )}
      <div className="admin-pager">
        <span>{t('users.pagination.range', { from: range.from, to: range.to, total: range.total })}</span>
        <Button size="sm" disabled={!range.hasPrevious} onClick={() => setList((s) => ({ ...s, offset: previousOffset(s.offset) }))}>
          {t('users.pagination.prev')}
        </Button>
        <Button size="sm" disabled={!range.hasNext} onClick={() => setList((s) => ({ ...s, offset: s.offset + PAGE_SIZE }))}>
          {t('users.pagination.next')}
        </Button>
      </div>
      <UserSheet
        target={sheet}
        onClose={() => setSheet(null)}
        onDelete={(u) => setDeleting(u)}
      />
      <ResetPasswordDialog user={resetting} onClose={() => setResetting(null)} />
      <ConfirmDialog
        open={deleting !== null}
        title={t('users.confirmDelete.title', { username: deleting?.username ?? '' })}
        description={t('users.confirmDelete.description')}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
    </AdminPage>
  );
}
