import { useParams } from 'react-router';
import { useTranslation } from '@/i18n';
import { ViewerPanel } from './ViewerPanel';
import { ViewerProblem } from './ViewerStates';
import { isViewerSource } from './types';

/** The viewer route: one item filling its window (a viewer window, or a browser tab). */
export function ViewerPage() {
  const { t } = useTranslation('viewer');
  const { source = '', id = '' } = useParams();
  if (!id || !isViewerSource(source)) {
    return (
      <main className="vw-page">
        <ViewerProblem description={t('error.badSource')} />
      </main>
    );
  }
  return (
    <main className="vw-page">
      <ViewerPanel viewRef={{ source, id }} ownsWindow />
    </main>
  );
}
