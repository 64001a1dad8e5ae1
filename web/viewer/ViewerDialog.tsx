import { lazy, Suspense, useEffect, useState } from 'react';
import { ExternalLink, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Dialog, IconButton } from '@/frame/ui';
import { viewerLink } from './address';
import { useViewerStore } from './store';
import { ViewerLoading } from './ViewerStates';
import type { ViewerRef } from './types';

// The panel and its renderers load with the first opened item, not with the application.
const ViewerPanel = lazy(() => import('./ViewerPanel').then((m) => ({ default: m.ViewerPanel })));

/** The viewer as an in-app dialog, for browsers (the desktop shell opens windows instead). */
export function ViewerDialog() {
  const { t } = useTranslation('viewer');
  const current = useViewerStore((s) => s.current);
  const close = useViewerStore((s) => s.close);
  // The last item stays drawn while the dialog animates out.
  const [shown, setShown] = useState<ViewerRef | null>(current);
  useEffect(() => {
    if (current) setShown(current);
  }, [current]);

  const item = current ?? shown;
  const openTab = () => {
    if (item) window.open(viewerLink(item), '_blank', 'noopener,noreferrer');
  };
  return (
    <Dialog
      open={!!current}
      onClose={close}
      size="xl"
      showClose={false}
      bodyPadding={false}
      aria-label={item?.title?.trim() || t('title')}
      className="vw-dialog"
    >
      {item && (
        <Suspense fallback={<ViewerLoading skeleton />}>
          <ViewerPanel
            key={`${item.source}\n${item.id}`}
            viewRef={item}
            inset
            actions={
              <>
                <IconButton label={t('action.openTab')} icon={<ExternalLink size={15} />} onClick={openTab} />
                <IconButton label={t('action.close')} icon={<X size={16} />} onClick={close} />
              </>
            }
          />
        </Suspense>
      )}
    </Dialog>
  );
}
