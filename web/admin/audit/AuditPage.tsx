import { useState } from 'react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useSearchParams } from 'react-router';
import { Download, ScrollText } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button, EmptyState, Select, Spinner, TextField, notify } from '@/frame/ui';
import { errorText } from '@/api';
import { AdminPage, AdminTable, type AdminColumn } from '../kit';
import { adminApi, adminExports, adminKeys, exportDate, saveExport, useAllUsers, type AuditEntry } from '../api';
import {
  AUDIT_KINDS, AUDIT_PAGE_SIZE, auditQuery, exportParams, kindTone, pageRange, readOffset, withFilter,
  withOffset, type AuditFilter,
} from './auditQuery';
import { EntrySheet } from './EntrySheet';
import { UserFilter } from './UserFilter';
import { IntegrityPanel } from './IntegrityPanel';
import { DeliveryPanel } from './DeliveryPanel';
import { formatTimestamp } from '@/frame/format';

/** The audit log: filtered, paged entries; export; chain verification; delivery to collectors. */
export function AuditPage() {
  const { t } = useTranslation('admin');
  const [params, setParams] = useSearchParams();
  const query = auditQuery(params);
  const offset = readOffset(params);
  const entries = useQuery({
    queryKey: adminKeys.audit(query),
    queryFn: () => adminApi.listAudit(query),
    placeholderData: keepPreviousData,
  });
  const users = useAllUsers();
  const [open, setOpen] = useState<AuditEntry | null>(null);
  const [exporting, setExporting] = useState(false);

  const setFilter = (name: AuditFilter, value: string) => setParams(withFilter(params, name, value), { replace: true });
  const setOffset = (next: number) => setParams(withOffset(params, next), { replace: true });

  const runExport = async () => {
    setExporting(true);
    try {
      await saveExport(adminExports.audit, exportParams(params), `brivan-audit-${exportDate()}.jsonl`);
      notify.success(t('audit.exportDone'));
    } catch (error) {
      notify.error(t('audit.exportFailed'), { description: errorText(error) });
    } finally {
      setExporting(false);
    }
  };

  const items = entries.data?.items ?? [];
  const total = entries.data?.total ?? 0;
  const range = pageRange(offset, total);
  const who = (e: AuditEntry) => e.user?.username ?? t('audit.systemUser');

  const columns: AdminColumn<AuditEntry>[] = [
    { key: 'ts', header: t('audit.col.timestamp'), mono: true, render: (e) => <span className="admin-nowrap">{formatTimestamp(e.ts)}</span> },
    { key: 'user', header: t('audit.col.user'), render: who },
    { key: 'kind', header: t('audit.col.kind'), render: (e) => <Badge tone={kindTone(e.kind)}>{e.kind}</Badge> },
    { key: 'summary', header: t('audit.col.summary'), grow: true, render: (e) => e.summary },
  ];

  const kindOptions = [{ value: '', label: t('audit.filter.allKinds') }, ...AUDIT_KINDS.map((k) => ({ value: k, label: k }))];

  const footer = (
    <td colSpan={columns.length}>
      <nav className="admin-pager" aria-label={t('audit.paging')}>
        <span className="admin-muted">{t('audit.pagination.range', { from: range.from, to: range.to, total })}</span>
        {entries.isFetching && <Spinner size={12} />}
        <span className="admin-sheet__spacer" />
        <Button size="sm" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - AUDIT_PAGE_SIZE))}>
          {t('audit.pagination.prev')}
        </Button>
        <Button size="sm" disabled={range.to >= total} onClick={() => setOffset(offset + AUDIT_PAGE_SIZE)}>
          {t('audit.pagination.next')}
        </Button>
      </nav>
    </td>
  );

  return (
    <AdminPage
      title={t('audit.title')}
      description={t('audit.description')}
      actions={(
        <Button icon={<Download size={14} />} loading={exporting} onClick={() => void runExport()}>{t('audit.export')}</Button>
      )}
    >
      <div className="admin-stack">
        <div className="admin-filters" role="group" aria-label={t('audit.filters')}>
          <UserFilter users={users.data ?? []} value={params.get('user_id') ?? ''} onChange={(id) => setFilter('user_id', id)} />
          <Select label={t('audit.filter.kind')} options={kindOptions} value={params.get('kind') ?? ''}
            onChange={(e) => setFilter('kind', e.target.value)} />
          <TextField type="date" label={t('audit.filter.from')} value={params.get('from') ?? ''}
            onChange={(e) => setFilter('from', e.target.value)} />
          <TextField type="date" label={t('audit.filter.to')} value={params.get('to') ?? ''}
            onChange={(e) => setFilter('to', e.target.value)} />
          <TextField type="search" className="admin-filters__grow" label={t('audit.filter.search')}
            placeholder={t('audit.filter.searchPlaceholder')} value={params.get('q') ?? ''}
            onChange={(e) => setFilter('q', e.target.value)} />
        </div>
        {entries.isPending ? (
          <div className="admin-page__center"><Spinner size={20} /></div>
        ) : items.length === 0 ? (
          <EmptyState card icon={<ScrollText />} title={t('audit.empty.title')} description={t('audit.empty.description')} />
        ) : (
          <AdminTable caption={t('audit.caption')} columns={columns} rows={items} rowKey={(e) => e.id}
            onRowClick={setOpen} footer={footer} />
        )}
        <div className="admin-panels">
          <IntegrityPanel />
          <DeliveryPanel />
        </div>
      </div>
      <EntrySheet entry={open} onClose={() => setOpen(null)} />
    </AdminPage>
  );
}
