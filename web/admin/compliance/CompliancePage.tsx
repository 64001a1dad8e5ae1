import { useEffect, useState } from 'react';
import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { Play, Plus, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, Card, IconButton, Select, Spinner } from '@/frame/ui';
import { AdminPage, AdminTable, ConfirmDialog, useAdminWrite, type AdminColumn } from '../kit';
import { adminApi, adminKeys, useDepartments, type RetentionPolicy, type RetentionPreview, type RetentionRun } from '../api';
import { formatTimestamp } from '@/frame/format';
import {
  DAYS_FIELDS, departmentName, departmentsWithoutPolicy, displayOrder, emptyPolicy, parseDays, workingList, type DaysField,
} from './policies';

/** Retention policies per department, and the retention runs. */
export function CompliancePage() {
  const { t } = useTranslation('admin');
  return (
    <AdminPage title={t('compliance.title')} description={t('compliance.description')}>
      <div className="admin-stack">
        <PoliciesCard />
        <RunsCard />
      </div>
    </AdminPage>
  );
}

function PoliciesCard() {
  const { t, i18n } = useTranslation('admin');
  const policies = useQuery({ queryKey: adminKeys.retentionPolicies, queryFn: adminApi.retentionPolicies });
  const departments = useDepartments();
  const [list, setList] = useState<RetentionPolicy[]>([]);
  const [choice, setChoice] = useState('');

  // Every list that arrives replaces the working list (unsaved rows go with it).
  useEffect(() => {
    if (policies.data) setList(workingList(policies.data.items));
  }, [policies.data]);

  const save = useAdminWrite<RetentionPolicy[]>({
    run: (items) => adminApi.saveRetentionPolicies(items),
    invalidates: 'retentionPolicies',
    success: t('compliance.policies.saved'),
    failure: t('compliance.policies.saveFailed'),
  });

  const depts = departments.data ?? [];
  const nameOf = (p: RetentionPolicy) => (p.department_id === null ? t('compliance.policies.default') : departmentName(p.department_id, depts));
  const setDays = (row: RetentionPolicy, field: DaysField, text: string) =>
    setList((l) => l.map((p) => (p.department_id === row.department_id ? { ...p, [field]: parseDays(text) } : p)));
  const available = departmentsWithoutPolicy(list, depts);

  const label: Record<DaysField, string> = {
    conversations_days: t('compliance.policies.col.conversations'),
    attachments_days: t('compliance.policies.col.attachments'),
    audit_pseudonymize_days: t('compliance.policies.col.pseudonymize'),
  };
  const columns: AdminColumn<RetentionPolicy>[] = [
    { key: 'scope', header: t('compliance.policies.col.scope'), grow: true, render: (p) => <strong>{nameOf(p)}</strong> },
    ...DAYS_FIELDS.map((field): AdminColumn<RetentionPolicy> => ({
      key: field,
      header: label[field],
      render: (p) => (
        <DaysInput value={p[field]} label={`${label[field]} — ${nameOf(p)}`} onChange={(text) => setDays(p, field, text)} />
      ),
    })),
    {
      key: 'actions',
      header: <span className="ui-visually-hidden">{t('compliance.policies.col.actions')}</span>,
      render: (p) => (p.department_id === null ? null : (
        <IconButton size="sm" variant="danger" icon={<Trash2 size={14} />}
          label={t('compliance.policies.remove', { name: nameOf(p) })}
          onClick={() => setList((l) => l.filter((x) => x.department_id !== p.department_id))} />
      )),
    },
  ];

  return (
    <Card
      title={t('compliance.policies.title')}
      description={t('compliance.policies.description')}
      actions={(
        <Button variant="primary" loading={save.busy} disabled={policies.isPending} onClick={() => void save.run(list)}>
          {t('compliance.policies.save')}
        </Button>
      )}
    >
      {policies.isPending ? <Spinner size={16} /> : (
        <div className="admin-form">
          <AdminTable caption={t('compliance.policies.caption')} columns={columns}
            rows={displayOrder(list, depts, i18n.language)} rowKey={(p) => p.department_id ?? ''} />
          {available.length === 0 ? (
            <p className="admin-muted admin-panel-text">{t('compliance.policies.allCovered')}</p>
          ) : (
            <div className="admin-inline-add">
              <Select aria-label={t('compliance.policies.addDepartment')} value={choice} onChange={(e) => setChoice(e.target.value)}
                options={[{ value: '', label: t('compliance.policies.addDepartment') }, ...available.map((d) => ({ value: d.id, label: d.name }))]} />
              <Button icon={<Plus size={14} />} disabled={!choice}
                onClick={() => { setList((l) => [...l, emptyPolicy(choice)]); setChoice(''); }}>
                {t('compliance.policies.addDepartment')}
              </Button>
            </div>
          )}
        </div>
      )}
    </Card>
  );
}

/**
 * A number of days that can be emptied while typing: the typed text stays as it is until the field is left,
 * while the list already holds the number it stands for (what a save sends).
 */
function DaysInput({ value, label, onChange }: { value: number; label: string; onChange: (text: string) => void }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input className="admin-days ui-mono" type="number" min={0} step={1} value={typed ?? String(value)} aria-label={label}
      onChange={(e) => { setTyped(e.target.value); onChange(e.target.value); }} onBlur={() => setTyped(null)} />
  );
}

const RUN_TONE = { ok: 'success', error: 'danger', running: 'neutral' } as const;

function RunsCard() {
  const { t } = useTranslation('admin');
  const runs = useQuery({ queryKey: adminKeys.retentionRuns, queryFn: adminApi.retentionRuns });
  const [confirming, setConfirming] = useState(false);
  // Counted afresh each time the confirmation opens: what the saved policies would remove at this moment.
  const preview = useQuery({
    queryKey: adminKeys.retentionPreview, queryFn: adminApi.previewRetentionRun, enabled: confirming, staleTime: 0, gcTime: 0, retry: false,
  });
  const start = useAdminWrite<void>({
    run: () => adminApi.startRetentionRun(),
    invalidates: 'retentionRun',
    success: t('compliance.runs.started'),
    failure: t('compliance.runs.failed'),
    onSuccess: () => setConfirming(false),
  });
  const columns: AdminColumn<RetentionRun>[] = [
    { key: 'started', header: t('compliance.runs.col.started'), render: (r) => <span className="admin-nowrap">{formatTimestamp(r.started_at)}</span> },
    {
      key: 'status',
      header: t('compliance.runs.col.status'),
      render: (r) => (
        <Badge dot pulse={r.status === 'running'} tone={RUN_TONE[r.status] ?? 'neutral'}>{t(`compliance.runs.status.${r.status}`)}</Badge>
      ),
    },
    { key: 'conversations', header: t('compliance.runs.col.conversations'), align: 'end', render: (r) => r.conversations_deleted },
    { key: 'attachments', header: t('compliance.runs.col.attachments'), align: 'end', render: (r) => r.attachments_deleted },
    { key: 'pseudonymized', header: t('compliance.runs.col.pseudonymized'), align: 'end', render: (r) => r.audit_pseudonymized },
    {
      key: 'error',
      header: t('compliance.runs.col.error'),
      grow: true,
      render: (r) => (r.error ? <span className="admin-text-danger admin-truncate" title={r.error}>{r.error}</span> : t('common.none')),
    },
  ];
  const items = runs.data?.items ?? [];
  return (
    <Card
      title={t('compliance.runs.title')}
      description={t('compliance.runs.description')}
      actions={<Button icon={<Play size={14} />} loading={start.busy} onClick={() => setConfirming(true)}>{t('compliance.runs.runNow')}</Button>}
    >
      {runs.isPending ? <Spinner size={16} /> : items.length === 0 ? (
        <p className="admin-muted admin-panel-text">{t('compliance.runs.empty')}</p>
      ) : (
        <AdminTable caption={t('compliance.runs.caption')} columns={columns} rows={items} rowKey={(r) => r.id} />
      )}
      <ConfirmDialog
        open={confirming}
        title={t('compliance.runs.confirm.title')}
        description={<RunPreview preview={preview} />}
        confirmLabel={t('compliance.runs.runNow')}
        busy={start.busy}
        onConfirm={() => void start.run()}
        onClose={() => setConfirming(false)}
      />
    </Card>
  );
}

/** The counts of a dry run, as the confirmation of "Run now" states them. */
function RunPreview({ preview }: { preview: UseQueryResult<RetentionPreview> }) {
  const { t } = useTranslation('admin');
  if (preview.isPending) return <span className="admin-muted">{t('compliance.runs.confirm.counting')}</span>;
  if (preview.isError) return <span className="admin-text-danger">{t('compliance.runs.confirm.countFailed')}</span>;
  const rows = [
    [t('compliance.runs.col.conversations'), preview.data.conversations_deleted],
    [t('compliance.runs.col.attachments'), preview.data.attachments_deleted],
    [t('compliance.runs.col.pseudonymized'), preview.data.audit_pseudonymized],
  ] as const;
  return (
    <>
      {t('compliance.runs.confirm.description')}
      <span className="admin-run-preview">
        {rows.map(([label, count]) => (
          <span key={label} className="admin-run-preview__row"><span>{label}</span><strong className="ui-mono">{count}</strong></span>
        ))}
      </span>
      {t('compliance.runs.confirm.undone')}
    </>
  );
}
