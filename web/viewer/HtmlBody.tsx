import { useCallback, useEffect, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from '@/i18n';
import { NumberedText } from './renderers/NumberedText';
import { SandboxedFrame } from './SandboxedFrame';
import { isFullDocument } from './html';
import { rawTextQuery, ticketQuery } from './queries';
import { resolveServerUrl } from './serverUrl';
import { ViewerLoading } from './ViewerStates';
import type { Preview, ViewerRef, ViewMode } from './types';

interface Props {
  viewRef: ViewerRef;
  preview: Preview;
  mode: ViewMode;
}

export function HtmlBody(props: Props) {
  return isFullDocument(props.preview) ? <FullDocument {...props} /> : <Fragment {...props} />;
}

/** A piece of HTML: drawn without scripts, or shown as its source. */
function Fragment({ preview, mode }: Props) {
  const { t } = useTranslation('viewer');
  const content = preview.content ?? '';
  if (mode === 'source') return <NumberedText text={content} />;
  return (
    <div className="vw-stack">
      <p className="vw-notice vw-notice-quiet">{t('notice.sandboxed')}</p>
      <SandboxedFrame mode="body" html={content} />
    </div>
  );
}

/**
 * A whole page: loaded in an isolated frame from a short-lived ticket address. Without a
 * ticket, the raw page is fed in directly under the injected policy; without that either,
 * the preview's simplified copy is shown as a script-free fragment.
 */
function FullDocument({ viewRef, preview, mode }: Props) {
  const { t } = useTranslation('viewer');
  const ticket = useQuery(ticketQuery(viewRef));
  const needRaw = mode === 'source' || ticket.isError;
  const raw = useQuery({ ...rawTextQuery(viewRef), enabled: needRaw });
  const { refetch } = ticket;
  const reloadTicket = useCallback(() => void refetch(), [refetch]);
  // Back from the source view the frame loads anew, and a ticket past its freshness may have expired.
  const staleTicket = ticket.isSuccess && ticket.isStale;
  const previousMode = useRef(mode);
  useEffect(() => {
    const returned = previousMode.current === 'source' && mode === 'rendered';
    previousMode.current = mode;
    if (returned && staleTicket) void refetch();
  }, [mode, staleTicket, refetch]);

  // The frame takes a ticket only while it is fresh: one near its end is fetched anew first. A
  // frame already showing keeps its address; it has loaded what it needed.
  const fresh = ticket.data && !ticket.isStale ? resolveServerUrl(ticket.data.raw_url) : null;
  const [src, setSrc] = useState<string | null>(fresh);
  if (fresh && fresh !== src) setSrc(fresh);

  if (!needRaw) {
    if (!src) return <ViewerLoading />;
    return <SandboxedFrame mode="document" html="" src={src} onLoadError={reloadTicket} />;
  }
  if (raw.isPending) return <ViewerLoading />;
  if (raw.isError || !raw.data) {
    const content = preview.content ?? '';
    return (
      <div className="vw-stack">
        <p className="vw-notice vw-notice-warning">{t('notice.simplified')}</p>
        {mode === 'source' ? <NumberedText text={content} /> : <SandboxedFrame mode="body" html={content} />}
      </div>
    );
  }
  if (mode === 'source') return <NumberedText text={raw.data} />;
  // Fed inline, the page takes on this page's own policy, which lets none of its scripts run.
  return (
    <div className="vw-stack">
      <p className="vw-notice vw-notice-warning">{t('notice.noScripts')}</p>
      <SandboxedFrame mode="document" html={raw.data} />
    </div>
  );
}
