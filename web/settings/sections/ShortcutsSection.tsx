import { useState } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { api, errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Badge, Button, Dialog, EmptyState, Spinner } from '@/frame/ui';
import { fetchShortcuts, shortcutsKey, type Shortcut } from '@/chat';
import { SettingsField } from '../highlight';
import { normaliseCommand, type ShortcutDraft } from '../shortcutRules';
import { saveFailureText } from '../saveFailure';
import { notify } from '@/frame/ui';
import { ShortcutForm } from './ShortcutForm';

/** The first line of the text that holds anything, for the list. */
function firstLine(text: string): string {
  return text.split('\n').map((l) => l.trim()).find((l) => l !== '') ?? '';
}

type Editing = { kind: 'new' } | { kind: 'edit'; shortcut: Shortcut } | null;

export function ShortcutsSection() {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const queryClient = useQueryClient();
  // Asked again each time the section opens; a cached list shows meanwhile.
  const list = useQuery({ queryKey: shortcutsKey, queryFn: fetchShortcuts, refetchOnMount: 'always' });
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<Shortcut | null>(null);
  const shortcuts = list.data ?? [];

  const save = useMutation({
    mutationFn: ({ draft, id }: { draft: ShortcutDraft; id?: string }) => {
      const body = { command: normaliseCommand(draft.command), text: draft.text, mode: draft.mode };
      return id ? api.patch(`/me/shortcuts/${encodeURIComponent(id)}`, body) : api.post('/me/shortcuts', body);
    },
    onSuccess: async (_answer, { id }) => {
      await queryClient.invalidateQueries({ queryKey: shortcutsKey });
      notify.success(t(id ? 'shortcuts.toast.updated' : 'shortcuts.toast.created'));
      setEditing(null);
    },
    onError: (error) => notify.error(saveFailureText(error)),
  });

  const remove = useMutation({
    mutationFn: (id: string) => api.delete(`/me/shortcuts/${encodeURIComponent(id)}`),
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: shortcutsKey });
      notify.success(t('shortcuts.toast.deleted'));
      setDeleting(null);
    },
    onError: (error) => notify.error(saveFailureText(error)),
  });

  const editingId = editing?.kind === 'edit' ? editing.shortcut.id : undefined;
  const others = shortcuts.filter((s) => s.id !== editingId);

  return (
    <div className="settings-form">
      <SettingsField id="shortcutNew" className="settings-row">
        <div className="settings-row__text">
          <div className="settings-row__label">{t('shortcuts.newLabel')}</div>
          <div className="ui-field__note">{t('shortcuts.newHint')}</div>
        </div>
        <Button icon={<Plus />} disabled={editing?.kind === 'new'} onClick={() => setEditing({ kind: 'new' })}>
          {t('shortcuts.new')}
        </Button>
      </SettingsField>

      {editing && (
        <ShortcutForm
          key={editing.kind === 'edit' ? editing.shortcut.id : 'new'}
          initial={editing.kind === 'edit' ? editing.shortcut : undefined}
          others={others}
          saving={save.isPending}
          onCancel={() => setEditing(null)}
          onSubmit={(draft) => save.mutate({ draft, id: editingId })}
        />
      )}

      <SettingsField id="shortcutsList">
        <div className="settings-row__text">
          <h4 className="settings-row__label">{t('shortcuts.listLabel')}</h4>
          <div className="ui-field__note">{t('shortcuts.listHint')}</div>
        </div>
        {list.isPending ? (
          <div className="settings-centered"><Spinner /></div>
        ) : list.isError && !list.data ? (
          <EmptyState title={t('shortcuts.loadFailed')} description={errorText(list.error)}
            action={<Button size="sm" onClick={() => void list.refetch()} loading={list.isFetching}>{tc('action.retry')}</Button>} />
        ) : shortcuts.length === 0 ? (
          <EmptyState title={t('shortcuts.empty.title')} description={t('shortcuts.empty.description')} />
        ) : (
          <ul className="settings-shortcuts">
            {shortcuts.map((s) => (
              <li key={s.id} className="settings-shortcut">
                <code className="settings-shortcut__command">/{s.command}</code>
                <span className="settings-shortcut__text">{firstLine(s.text ?? '')}</span>
                {s.mode === 'send'
                  ? <Badge tone="accent">{t('shortcuts.badge.send')}</Badge>
                  : <Badge>{t('shortcuts.badge.insert')}</Badge>}
                <Button size="sm" variant="ghost" icon={<Pencil />} aria-label={`${t('shortcuts.actions.edit')} /${s.command}`}
                  onClick={() => setEditing({ kind: 'edit', shortcut: s })}>
                  {t('shortcuts.actions.edit')}
                </Button>
                <Button size="sm" variant="ghost" icon={<Trash2 />} aria-label={`${t('shortcuts.actions.delete')} /${s.command}`}
                  onClick={() => setDeleting(s)}>
                  {t('shortcuts.actions.delete')}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </SettingsField>

      <Dialog
        open={deleting !== null}
        onClose={() => { if (!remove.isPending) setDeleting(null); }}
        size="sm"
        title={t('shortcuts.delete.title')}
        description={t('shortcuts.delete.body', { command: deleting?.command ?? '' })}
        footer={(
          <>
            <Button variant="ghost" onClick={() => setDeleting(null)} disabled={remove.isPending}>
              {t('shortcuts.actions.cancel')}
            </Button>
            <Button variant="danger" loading={remove.isPending} onClick={() => deleting && remove.mutate(deleting.id)}>
              {t('shortcuts.actions.delete')}
            </Button>
          </>
        )}
      />
    </div>
  );
}
