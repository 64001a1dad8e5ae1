import { useDeferredValue, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { BarChart3, Download } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, EmptyState, Select, Spinner, TextField, cx, notify } from '@/frame/ui';
import { AdminPage, AdminTable, notifyFailure, type AdminColumn } from '../kit';
import { adminExports, saveExport, type UsageCounts, type UsageTable } from '../api';
import { grouped } from '../charts';
import { UsageChart } from './UsageChart';
import { useUsagePerDay, useUsageTable } from './queries';
import { USAGE_GROUPS, usageFileName, usageQueryOf, withParam } from './usageQuery';

type UsageRow = UsageTable['rows'][number];
const COUNTS: ReadonlyArray<[keyof UsageCounts, string]> = [
  ['requests', 'requests'],
  ['prompt_tokens', 'prompt'],
  ['completion_tokens', 'completion'],
  ['reasoning_tokens', 'reasoning'],
  ['tool_calls', 'toolCalls'],
  ['errors', 'errors'],
];

/** Requests and tokens over a date range, grouped four ways, with the daily chart and the CSV export. */
export function UsagePage() {
  const { t } = useTranslation('admin');
  // The location is read and written through the router's basic hooks: its search-parameter helpers would
  // grow the main script, which carries the router.
  const location = useLocation();
  const navigate = useNavigate();
  const params = new URLSearchParams(location.search);
  const query = usageQueryOf(params);
  const table = useUsageTable(query);
  // A long answer is drawn at low priority, in slices between which the page stays responsive; until it
  // is, the previous table (or the spinner) stays.
  const shown = useDeferredValue(table.data);
  const drawing = table.data !== undefined && shown !== table.data;
  const perDay = useUsagePerDay();
  const [exporting, setExporting] = useState(false);

  const change = (name: 'from' | 'to' | 'group_by') => (value: string) =>
    navigate({ pathname: location.pathname, search: `?${withParam(params, name, value).toString()}` }, { replace: true });

  const exportCsv = async () => {
    setExporting(true);
    try {
      await saveExport(adminExports.usage, { ...query, format: 'csv' }, usageFileName());
      notify.success(t('usage.exportDone'));
    } catch (error) {
      notifyFailure(t('usage.exportFailed'), error);
    } finally {
      setExporting(false);
    }
  };

  const count = (value: number) => grouped(value);
  const label = (row: UsageRow) => (row.label || (query.group_by === 'department' ? t('usage.noDepartment') : row.key) || '—');
  const columns: AdminColumn<UsageRow>[] = [
    { key: 'name', header: t('usage.col.name'), grow: true, render: label },
    ...COUNTS.map(([field, key]): AdminColumn<UsageRow> => ({
      key,
      header: t(`usage.col.${key}`),
      align: 'end',
      render: (row) => (field === 'errors' && row.errors > 0
        ? <span className="admin-warn-text">{count(row.errors)}</span>
        : count(row[field])),
    })),
  ];
  const totals = shown?.totals;
  const footer = totals && (
    <>
      <th scope="row">{t('usage.totals')}</th>
      {COUNTS.map(([field, key]) => (
        <td key={key} style={{ textAlign: 'right' }} className={cx(field === 'errors' && totals.errors > 0 && 'admin-warn-text')}>
          {count(totals[field])}
        </td>
      ))}
    </>
  );
  const rows = shown?.rows ?? [];

  return (
    <AdminPage
      title={t('usage.title')}
      description={t('usage.description')}
      actions={(
        <Button icon={<Download size={14} />} loading={exporting} onClick={() => void exportCsv()}>{t('usage.export')}</Button>
      )}
    >
      <div className="admin-metrics">
        <UsageChart rows={perDay.data?.rows ?? []} />
        <div className="admin-usage-controls">
          <TextField type="date" label={t('usage.from')} value={query.from} onChange={(e) => change('from')(e.target.value)} />
          <TextField type="date" label={t('usage.to')} value={query.to} onChange={(e) => change('to')(e.target.value)} />
          <Select label={t('usage.groupBy')} value={query.group_by} onChange={(e) => change('group_by')(e.target.value)}
            options={USAGE_GROUPS.map((g) => ({ value: g, label: t(`usage.group.${g}`) }))} />
        </div>
        <div className={cx('admin-usage-table', (table.isPlaceholderData || drawing) && 'admin-usage-table--stale')}
          aria-busy={table.isFetching || drawing}>
          {table.isPending || (drawing && shown === undefined) ? (
            <div className="admin-page__center"><Spinner size={20} /></div>
          ) : rows.length === 0 ? (
            <EmptyState icon={<BarChart3 />} title={t('usage.empty.title')} description={t('usage.empty.description')} />
          ) : (
            <AdminTable caption={t('usage.caption')} columns={columns} rows={rows} rowKey={(r) => `${r.key}\u0000${r.label}`} footer={footer} />
          )}
        </div>
      </div>
    </AdminPage>
  );
}
