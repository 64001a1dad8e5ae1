import { useState } from 'react';
import { Search } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Select, TextField } from '@/frame/ui';
import type { AdminUser } from '../api';

/** From this many accounts on, the list is narrowed by a search field rather than scrolled through. */
export const SEARCHABLE_FROM = 20;

/** The accounts whose username or display name contains the text (any case); the chosen one always stays. */
export function matchingUsers(users: readonly AdminUser[], text: string, chosen: string): AdminUser[] {
  const needle = text.trim().toLocaleLowerCase();
  if (needle === '') return [...users];
  return users.filter((u) => u.id === chosen
    || u.username.toLocaleLowerCase().includes(needle) || u.display_name.toLocaleLowerCase().includes(needle));
}

interface UserFilterProps {
  users: readonly AdminUser[];
  value: string;
  onChange: (userId: string) => void;
}

/** "User" of the audit filters: every account, with a search over them once there are many. */
export function UserFilter({ users, value, onChange }: UserFilterProps) {
  const { t } = useTranslation('admin');
  const [text, setText] = useState('');
  const searchable = users.length >= SEARCHABLE_FROM;
  const shown = searchable ? matchingUsers(users, text, value) : users;
  const options = [{ value: '', label: t('audit.filter.everyone') }, ...shown.map((u) => ({ value: u.id, label: u.username }))];
  return (
    <div className="admin-user-filter">
      <Select label={t('audit.filter.user')} options={options} value={value} onChange={(e) => onChange(e.target.value)} />
      {searchable && (
        <TextField type="search" aria-label={t('audit.filter.userSearch')} placeholder={t('audit.filter.userSearch')} icon={<Search size={14} />}
          value={text} onChange={(e) => setText(e.target.value)} />
      )}
    </div>
  );
}
