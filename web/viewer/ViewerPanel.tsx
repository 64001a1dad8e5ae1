import { useEffect, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Download } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { useSession } from '@/session';
import { isDesktop, setTitle } from '@/bridge';
import { Badge, Button, Tabs, notify } from '@/frame/ui';
import { formatBytes } from './formatBytes';
import { downloadPreview, previewQuery } from './queries';
import { viewerWindowLabel } from './address';
import { ViewerBody } from './ViewerBody';
import { PreviewError, ViewerLoading, ViewerProblem } from './ViewerStates';
import type { Preview, ViewerRef, ViewMode } from './types';


interface Props {
  viewRef: ViewerRef;
  /** Further header actions (the dialog's "Open in new tab" and close). */
  actions?: ReactNode;
  /** Drawn inside another surface (the dialog) rather than filling a window. */
  inset?: boolean;
  /** The panel is the whole window: it names the page and the native window. */
  ownsWindow?: boolean;
}

/** One item: its header line, download, and its contents drawn by kind. */
export function ViewerPanel({ viewRef, actions, inset, ownsWindow }: Props) {
  const { t } = useTranslation('viewer');
  const { source, id } = viewRef;
  const hydrated = useSession((s) => s.hydrated);
  const token = useSession((s) => s.token);
  const [mode, setMode] = useState<ViewMode>('rendered');
  const [downloading, setDownloading] = useState(false);

  // Every item opens rendered, even when the previous one was left on its source.
  const [shownItem, setShownItem] = useState(`${source}\n${id}`);
  if (shownItem !== `${source}\n${id}`) {
    setShownItem(`${source}\n${id}`);
    setMode('rendered');
  }

  const query = useQuery({ ...previewQuery(viewRef), enabled: hydrated && !!token });
  const preview = query.data;

  useEffect(() => {
    if (!ownsWindow || !preview) return;
    const title = preview.title || preview.filename;
    const before = document.title;
    document.title = title;
    if (isDesktop()) void setTitle(viewerWindowLabel({ source, id }), title).catch(() => undefined);
    // A browser tab that leaves the viewer route gets its own name back.
    return () => {
      document.title = before;
    };
  }, [ownsWindow, preview, source, id]);

  const download = async () => {
    if (!preview || downloading) return;
    setDownloading(true);
    try {
      await downloadPreview(preview);
    } catch {
      notify.error(t('error.download'));
    } finally {
      setDownloading(false);
    }
  };

  // A preview without a title goes by its file name, as the server names it.
  const title = preview?.title || viewRef.title || preview?.filename || t('title');
  return (
    <section className={inset ? 'vw-panel vw-panel-inset' : 'vw-panel'} aria-label={title}>
      <header className="vw-head">
        <div className="vw-head-text">
          <h1 className="vw-title" title={title}>
            {title}
          </h1>
          {preview && <HeaderMeta preview={preview} title={title} />}
        </div>
        <div className="vw-head-actions">
          {preview && (
            <Badge
              quiet
              tone={preview.truncated ? 'warning' : 'neutral'}
              dot={preview.truncated}
              className={preview.truncated ? 'vw-kind-truncated' : undefined}
            >
              {t(`kind.${preview.kind}`, { defaultValue: t('kind.unsupported') })}
            </Badge>
          )}
          {preview?.kind === 'html' && (
            <Tabs
              size="sm"
              aria-label={t('view.label')}
              items={[
                { id: 'rendered', label: t('view.rendered') },
                { id: 'source', label: t('view.source') },
              ]}
              value={mode}
              onChange={(next) => setMode(next as ViewMode)}
            />
          )}
          <Button size="md" icon={<Download size={14} />} loading={downloading} disabled={!preview} onClick={() => void download()}>
            {t('action.download')}
          </Button>
          {actions}
        </div>
      </header>
      {preview?.truncated && (
        <p className="vw-notice vw-notice-warning vw-notice-bar" role="note">
          {t('notice.truncated')}
        </p>
      )}
      <div className="vw-body">
        {!hydrated || (token && query.isPending) ? (
          <ViewerLoading skeleton />
        ) : !token ? (
          <ViewerProblem description={t('state.signedOut')} />
        ) : query.isError ? (
          <PreviewError error={query.error} retrying={query.isFetching} onRetry={() => void query.refetch()} />
        ) : preview ? (
          <ViewerBody
            key={`${source}\n${id}`}
            viewRef={viewRef}
            preview={preview}
            mode={mode}
            onDownload={() => void download()}
            downloading={downloading}
          />
        ) : null}
      </div>
    </section>
  );
}

function HeaderMeta({ preview, title }: { preview: Preview; title: string }) {
  const parts = [
    preview.filename && preview.filename !== title ? preview.filename : null,
    formatBytes(preview.size_bytes),
    preview.language ? preview.language.toUpperCase() : null,
  ].filter((part): part is string => !!part);
  return (
    <p className="vw-meta">
      {parts.map((part, i) => (
        <span key={i}>
          <span aria-hidden="true"> · </span>
          {part}
        </span>
      ))}
    </p>
  );
}
