import { TriangleAlert } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button } from '@/frame/ui/Button';
import { EmptyState } from '@/frame/ui/EmptyState';

/**
 * Shown in place of one route whose drawing failed (a record the page could not display):
 * the frame, the sidebar and the other routes stay usable, and moving elsewhere clears it.
 */
export function RouteError() {
  const { t } = useTranslation('common');
  return (
    <div className="frame-centered" role="alert">
      <EmptyState
        card
        icon={<TriangleAlert />}
        title={t('routeError.title')}
        description={t('routeError.description')}
        action={<Button variant="secondary" onClick={() => window.location.reload()}>{t('routeError.reload')}</Button>}
      />
    </div>
  );
}
