import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { Download, MoreHorizontal, Plus, Sparkles, Trash2, Upload } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, IconButton, Menu, Tooltip } from '@/frame/ui';
import { SkillIcon, useLocalizeSkill } from '@/skills';
import { AdminPage, AdminTable, ConfirmDialog, notifyFailure, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, adminExports, saveExport, useAdminSkills, type AdminSkill } from '../api';
import { allSelected, isBuiltin, isEnabled, keepListed, librarySkill, skillFileName } from './skillForm';
import { SkillSheet, type SkillSheetTarget } from './SkillSheet';
import { ImportDialog } from './ImportDialog';
import './skills-admin.css';

const ACCEPT = '.md,.zip,text/markdown,application/zip';

/** Skills: the list, the editor sheet, import, export, and reset of the built-ins. */
export function SkillsAdminPage() {
  const { t } = useTranslation('admin');
  const localizeSkill = useLocalizeSkill();
  const localize = (s: AdminSkill) => localizeSkill(librarySkill(s));
  const skills = useAdminSkills();
  const list = skills.data ?? [];
  const [selection, setSelection] = useState<string[]>([]);
  const [exporting, setExporting] = useState(false);
  const [sheet, setSheet] = useState<SkillSheetTarget | null>(null);
  const [deleting, setDeleting] = useState<AdminSkill | null>(null);
  const [resetting, setResetting] = useState<AdminSkill | null>(null);
  const [importFile, setImportFile] = useState<{ file: File; serial: number } | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  // A skill that left the list (deleted here or elsewhere) leaves the selection with it.
  useEffect(() => {
    if (skills.data) setSelection((current) => keepListed(current, skills.data));
  }, [skills.data]);

  const open = (skill: AdminSkill | null) => setSheet({ skill, serial: Date.now() + Math.random() });
  const closeFor = (skill: AdminSkill) => setSheet((s) => (s?.skill?.id === skill.id ? null : s));

  const remove = useAdminWrite<AdminSkill>({
    run: (s) => adminApi.deleteSkill(s.id),
    invalidates: 'skill',
    success: t('skills.deleted'),
    failure: t('skills.deleteFailed'),
    onSuccess: (_, s) => {
      setDeleting(null);
      closeFor(s);
    },
  });
  const reset = useAdminWrite<AdminSkill>({
    run: (s) => adminApi.resetSkill(s.id),
    invalidates: 'skill',
    success: t('skills.resetDone'),
    failure: t('skills.resetFailed'),
    onSuccess: (_, s) => {
      setResetting(null);
      closeFor(s);
    },
  });

  const exportOne = async (skill: AdminSkill) => {
    try {
      await saveExport(adminExports.skill(skill.id), { mode: 'portable' }, skillFileName(skill));
    } catch (error) {
      notifyFailure(t('skills.export.failed'), error);
    }
  };
  const exportSelected = async () => {
    if (exporting) return;
    setExporting(true);
    try {
      await saveExport(adminExports.skills, { ids: selection.join(','), mode: 'portable' }, `${t('skills.export.filename')}.zip`);
    } catch (error) {
      notifyFailure(t('skills.export.failed'), error);
    } finally {
      setExporting(false);
    }
  };

  const choose = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so choosing the same package again opens the dialog again.
    event.target.value = '';
    if (file) setImportFile({ file, serial: Date.now() + Math.random() });
  };

  const toggle = (id: string, checked: boolean) =>
    setSelection((current) => (checked ? (current.includes(id) ? current : [...current, id]) : current.filter((x) => x !== id)));

  const newAction = <Button variant="primary" icon={<Plus size={14} />} onClick={() => open(null)}>{t('skills.new')}</Button>;
  const actions = (
    <>
      {selection.length > 0 && (
        <Button icon={<Download size={14} />} loading={exporting} onClick={() => void exportSelected()}>
          {t('skills.export.selected', { count: selection.length })}
        </Button>
      )}
      <Button icon={<Upload size={14} />} onClick={() => chooser.current?.click()}>{t('skills.import.action')}</Button>
      <input ref={chooser} type="file" accept={ACCEPT} hidden aria-label={t('skills.import.chooser')} onChange={choose} />
      {newAction}
    </>
  );

  const everything = allSelected(selection, list);
  const columns: AdminColumn<AdminSkill>[] = [
    {
      key: 'select',
      width: 36,
      header: (
        <input type="checkbox" className="admin-check" aria-label={t('skills.select.all')} checked={everything}
          disabled={list.length === 0} onChange={(e) => setSelection(e.target.checked ? list.map((s) => s.id) : [])} />
      ),
      render: (s) => (
        <input type="checkbox" className="admin-check" aria-label={t('skills.select.row', { name: localize(s).name })}
          checked={selection.includes(s.id)} onChange={(e) => toggle(s.id, e.target.checked)} />
      ),
    },
    {
      key: 'skill',
      header: t('skills.columns.skill'),
      render: (s) => (
        <span className="admin-skill">
          <span className="admin-skill__icon"><SkillIcon name={s.icon} size={15} /></span>
          <span className="admin-skill__text">
            <span className="admin-cell-name">
              <strong>{localize(s).name}</strong>
              {isBuiltin(s) && <Badge>{t('skills.badge.builtin')}</Badge>}
              {!isEnabled(s) && <Badge tone="warning">{t('skills.badge.disabled')}</Badge>}
            </span>
            {s.slug && <span className="ui-mono admin-text-muted admin-skill__slug">{s.slug}</span>}
          </span>
        </span>
      ),
    },
    {
      key: 'description',
      header: t('skills.columns.description'),
      render: (s) => {
        const text = localize(s).description;
        return <span className="admin-truncate admin-skill__description" title={text}>{text}</span>;
      },
    },
    {
      key: 'tools',
      header: t('skills.columns.tools'),
      render: (s) => (s.tool_names.length > 0
        ? <span className="admin-badges">{s.tool_names.map((name) => <Badge key={name}>{name}</Badge>)}</span>
        : t('common.none')),
    },
    { key: 'kbs', header: t('skills.columns.knowledge'), align: 'end', render: (s) => (s.kb_ids ?? []).length },
    {
      key: 'model', header: t('skills.columns.defaultModel'),
      render: (s) => (s.default_model ? <span className="ui-mono">{s.default_model}</span> : t('common.none')),
    },
    {
      key: 'default', header: t('skills.columns.default'),
      render: (s) => (s.is_default ? <Badge tone="accent">{t('skills.badge.default')}</Badge> : t('common.none')),
    },
    {
      key: 'actions',
      header: <span className="ui-visually-hidden">{t('skills.columns.actions')}</span>,
      render: (s) => <RowActions skill={s} name={localize(s).name} onExport={() => void exportOne(s)}
        onReset={() => setResetting(s)} onDelete={() => setDeleting(s)} />,
    },
  ];

  return (
    <AdminPage title={t('skills.title')} description={t('skills.description')} actions={actions} loading={skills.isPending}>
      {skills.isError && !skills.data && <p className="admin-text-danger" role="alert">{skills.error.message}</p>}
      {list.length === 0 && !skills.isError ? (
        <EmptyState card icon={<Sparkles />} title={t('skills.empty.title')} description={t('skills.empty.description')}
          action={newAction} />
      ) : list.length > 0 && (
        <AdminTable caption={t('skills.caption')} columns={columns} rows={list} rowKey={(s) => s.id}
          onRowClick={(s) => open(s)} className="admin-skills" />
      )}
      <SkillSheet target={sheet} onClose={() => setSheet(null)} onDelete={setDeleting} onReset={setResetting} />
      <ImportDialog key={importFile?.serial ?? 0} file={importFile?.file ?? null} onClose={() => setImportFile(null)} />
      <ConfirmDialog
        open={deleting !== null}
        title={t('skills.deleteTitle', { name: deleting ? localize(deleting).name : '' })}
        description={t('skills.deleteDescription')}
        busy={remove.busy}
        onConfirm={() => { if (deleting) void remove.run(deleting); }}
        onClose={() => setDeleting(null)}
      />
      <ConfirmDialog
        open={resetting !== null}
        title={t('skills.resetTitle', { name: resetting ? localize(resetting).name : '' })}
        description={t('skills.resetDescription')}
        confirmLabel={t('skills.reset')}
        busy={reset.busy}
        onConfirm={() => { if (resetting) void reset.run(resetting); }}
        onClose={() => setResetting(null)}
      />
    </AdminPage>
  );
}

interface RowActionsProps {
  skill: AdminSkill;
  name: string;
  onExport: () => void;
  onReset: () => void;
  onDelete: () => void;
}

/** The row's menu (export, then reset or delete) and its delete button, locked for built-ins. */
function RowActions({ skill, name, onExport, onReset, onDelete }: RowActionsProps) {
  const { t } = useTranslation('admin');
  const builtin = isBuiltin(skill);
  return (
    <span className="admin-row-actions">
      <Menu
        label={t('skills.rowActions', { name })}
        align="end"
        items={[
          { id: 'export', label: t('skills.export.action'), icon: <Download size={14} /> },
          builtin
            ? { id: 'reset', label: t('skills.reset'), separatorBefore: true }
            : { id: 'delete', label: t('common.delete'), danger: true, icon: <Trash2 size={14} />, separatorBefore: true },
        ]}
        onSelect={(id) => {
          if (id === 'export') onExport();
          else if (id === 'reset') onReset();
          else if (id === 'delete') onDelete();
        }}
        trigger={(props) => (
          <IconButton {...props} size="sm" label={t('skills.rowActions', { name })} icon={<MoreHorizontal size={14} />} />
        )}
      />
      {builtin ? (
        // A disabled button gets no pointer events: the wrapper carries the tooltip that says why.
        <Tooltip content={t('skills.builtinLocked')}>
          <span className="admin-locked" tabIndex={0}>
            <button type="button" className="ui-icon-button ui-button--danger ui-size--sm" disabled
              aria-label={t('skills.delete', { name })}>
              <Trash2 size={14} aria-hidden="true" />
            </button>
          </span>
        </Tooltip>
      ) : (
        <IconButton size="sm" variant="danger" label={t('skills.delete', { name })} icon={<Trash2 size={14} />} onClick={onDelete} />
      )}
    </span>
  );
}
