import { useTranslation } from '@/i18n';
import { Badge } from '@/frame/ui';

const TONE = { ok: 'success', error: 'danger', running: 'neutral' } as const;

/** A run's outcome as a dot badge; "never run" before the first one. */
export function RunStatusBadge({ status }: { status: 'ok' | 'error' | 'running' | null }) {
  const { t } = useTranslation('admin');
  if (status === null) return <Badge>{t('connectors.status.never')}</Badge>;
  return <Badge dot pulse={status === 'running'} tone={TONE[status]}>{t(`connectors.status.${status}`)}</Badge>;
}
