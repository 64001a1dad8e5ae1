import { useEffect, useRef, useState } from 'react';
import { Plus, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, IconButton, Select, TextField } from '@/frame/ui';
import type { Role } from '../api';
import { mapSignature, mapToRows, rowKey, rowsToMap, type RoleMap, type RoleMapRow } from './roleMap';

export interface RoleMapEditorProps {
  value: RoleMap;
  onChange: (value: RoleMap) => void;
  roles: readonly Role[];
  /** Why the server refused the mapping last saved. */
  error?: string;
}

/** Directory groups to roles; rows with a blank group stay on screen while typing but are not saved. */
export function RoleMapEditor({ value, onChange, roles, error }: RoleMapEditorProps) {
  const { t } = useTranslation('admin');
  const [rows, setRows] = useState<RoleMapRow[]>(() => mapToRows(value));
  // The last value this editor produced or received: only a different one rebuilds the rows.
  const last = useRef(mapSignature(value));

  useEffect(() => {
    const incoming = mapSignature(value);
    if (incoming === last.current) return;
    last.current = incoming;
    setRows(mapToRows(value));
  }, [value]);

  const update = (next: RoleMapRow[]) => {
    setRows(next);
    const map = rowsToMap(next);
    last.current = mapSignature(map);
    onChange(map);
  };

  const roleOptions = [{ value: '', label: t('security.roleMap.rolePlaceholder'), disabled: true },
    ...roles.map((r) => ({ value: r.id, label: r.name }))];

  return (
    <div className="admin-rolemap">
      <strong className="admin-rolemap__title">{t('security.roleMap.title')}</strong>
      <p className="admin-subject__text">{t('security.roleMap.description')}</p>
      {rows.length === 0 && <p className="admin-text-muted">{t('security.roleMap.empty')}</p>}
      {error && <p className="ui-field__note ui-field__note--error" role="alert">{error}</p>}
      {rows.map((row, index) => (
        <div key={row.key} className="admin-rolemap__row">
          <TextField aria-label={t('security.roleMap.group')} placeholder={t('security.roleMap.groupPlaceholder')} value={row.group}
            onChange={(e) => update(rows.map((r, i) => (i === index ? { ...r, group: e.target.value } : r)))} />
          <Select aria-label={t('security.roleMap.role')} options={roleOptions} value={row.roleId}
            onChange={(e) => update(rows.map((r, i) => (i === index ? { ...r, roleId: e.target.value } : r)))} />
          <IconButton size="sm" icon={<X size={14} />}
            label={t('security.roleMap.remove', { group: row.group.trim() || t('security.roleMap.group') })}
            onClick={() => update(rows.filter((_, i) => i !== index))} />
        </div>
      ))}
      <div>
        <Button size="sm" icon={<Plus size={14} />}
          onClick={() => update([...rows, { key: rowKey(), group: '', roleId: roles[0]?.id ?? '' }])}>
          {t('security.roleMap.add')}
        </Button>
      </div>
    </div>
  );
}
