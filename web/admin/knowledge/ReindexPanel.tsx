import { useTranslation } from '@/i18n';
import type { ReindexRecord } from '../api';
import { reindexPercent } from './reindexProgress';
import { formatPercent } from '@/frame/format';

/** "Reindexing — 3 of 8 documents" with the share done on the right and a bar of that width. */
export function ReindexPanel({ record }: { record: ReindexRecord }) {
  const { t } = useTranslation('admin');
  const percent = reindexPercent(record.done_docs, record.total_docs);
  const label = t('knowledge.reindex.running', { done: record.done_docs, total: record.total_docs });
  return (
    <div className="admin-panel admin-kb-reindex" role="status">
      <div className="admin-kb-reindex__line">
        <span>{label}</span>
        <span className="admin-kb-reindex__percent">
          {formatPercent(percent)}
        </span>
      </div>
      <div className="admin-kb-reindex__track" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100}
        aria-valuenow={percent}>
        <div className="admin-kb-reindex__bar" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
