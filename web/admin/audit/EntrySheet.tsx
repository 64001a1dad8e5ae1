import { useTranslation } from '@/i18n';
import { Dialog } from '@/frame/ui';
import type { AuditEntry } from '../api';
import { formatTimestamp } from '@/frame/format';

/** One audit entry with its particulars. */
export function EntrySheet({ entry, onClose }: { entry: AuditEntry | null; onClose: () => void }) {
  const { t } = useTranslation('admin');
  return (
    <Dialog
      open={entry !== null}
      onClose={onClose}
      side="right"
      size="lg"
      title={entry?.kind || t('audit.detail.title')}
      description={entry ? formatTimestamp(entry.ts) : undefined}
      className="admin-sheet"
    >
      {entry && (
        <div className="admin-form">
          <dl className="admin-deflist">
            <dt>{t('audit.detail.user')}</dt>
            <dd>{entry.user?.username ?? t('audit.systemUser')}</dd>
            <dt>{t('audit.detail.kind')}</dt>
            <dd>{entry.kind}</dd>
            <dt>{t('audit.detail.summary')}</dt>
            <dd>{entry.summary}</dd>
            <dt>{t('audit.detail.id')}</dt>
            <dd className="ui-mono">{entry.id}</dd>
          </dl>
          <h3 className="admin-subtitle">{t('audit.detail.details')}</h3>
          <pre className="admin-code">{JSON.stringify(entry.details, null, 2)}</pre>
        </div>
      )}
    </Dialog>
  );
}
