import { useEffect, useMemo, useRef, useState } from 'react';
import { isDesktop, openExternal } from '@/bridge';
import { fragmentDocument, injectPolicy } from './html';

const MAX_FRAGMENT_HEIGHT = 20_000;
const HEIGHT_SLACK = 8;

interface Props {
  html: string;
  /** Document mode only: load this address instead of the HTML. */
  src?: string;
  mode: 'body' | 'document';
  onLoadError?: () => void;
}

/**
 * Untrusted HTML, never inside the application's own page. A fragment gets same-origin
 * access only, so none of its scripts run while the frame can still be measured; a full
 * document may run its scripts but gets an opaque origin (no storage, no token, no
 * application) and, when inline, a policy that forbids every network request.
 */
export function SandboxedFrame({ html, src, mode, onLoadError }: Props) {
  const ref = useRef<HTMLIFrameElement>(null);
  const [height, setHeight] = useState<number>();
  const srcDoc = useMemo(() => {
    if (mode === 'body') return fragmentDocument(html);
    return src ? undefined : injectPolicy(html);
  }, [html, src, mode]);

  useEffect(() => {
    const frame = ref.current;
    if (!frame) return;
    const onLoad = () => {
      if (mode !== 'body') return;
      const doc = frame.contentDocument;
      if (!doc?.body) return;
      const measure = () => setHeight(Math.min(doc.body.scrollHeight + HEIGHT_SLACK, MAX_FRAGMENT_HEIGHT));
      measure();
      // Web fonts and images arrive after the load event and change the height.
      void doc.fonts?.ready.then(measure);
      doc.addEventListener('load', measure, true);
      doc.addEventListener('click', followLink);
    };
    const onError = () => onLoadError?.();
    frame.addEventListener('load', onLoad);
    frame.addEventListener('error', onError);
    return () => {
      frame.removeEventListener('load', onLoad);
      frame.removeEventListener('error', onError);
    };
  }, [mode, onLoadError, src]);

  if (mode === 'body') {
    return (
      <div className="vw-frame-scroll">
        <iframe
          ref={ref}
          className="vw-frame vw-frame-body"
          title="Document body"
          sandbox="allow-same-origin"
          srcDoc={srcDoc}
          style={height ? { height } : undefined}
        />
      </div>
    );
  }
  return (
    <iframe
      ref={ref}
      key={src ?? 'inline'}
      className="vw-frame vw-frame-document"
      title="Document body"
      sandbox="allow-scripts"
      referrerPolicy="no-referrer"
      src={src}
      srcDoc={srcDoc}
    />
  );
}

/** Links of a fragment open outside the viewer instead of replacing the fragment in its frame. */
function followLink(event: MouseEvent) {
  const link = (event.target as Element | null)?.closest?.('a[href]');
  if (!link || event.defaultPrevented) return;
  const href = link.getAttribute('href') ?? '';
  if (href.startsWith('#')) return;
  event.preventDefault();
  if (!/^(https?|mailto):/i.test(href.trim())) return;
  if (isDesktop()) void openExternal(href.trim()).catch(() => undefined);
  else window.open(href.trim(), '_blank', 'noopener,noreferrer');
}
