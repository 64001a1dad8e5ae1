import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { m as motion, type PanInfo } from 'motion/react';
import { Download, FileText, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, IconButton, Spinner } from '@/frame/ui';
import { cycleFocus, pushLayer } from '@/frame/ui/layers';
import { Presence, useReducedMotion } from '@/frame/motion';
import { openViewer } from '@/viewer';
import { conversationsApi } from '../api';
import { cachedImage, cachedImageBytes, loadRawImage, retainImage } from './imageCache';
import { useLightbox, type LightboxItem } from './lightboxStore';
import { useDownload } from './useDownload';

/** Dragging the image down this far, or flinging it this fast, closes the lightbox. */
export const CLOSE_DRAG_PX = 110;
export const CLOSE_FLING_PX_S = 700;
const GROWTH = { type: 'tween', duration: 0.28, ease: [0.22, 0.61, 0.36, 1] } as const;

/** The full-size image over the page; mounted once, open while its store holds an item. */
export function ImageLightbox() {
  const item = useLightbox((s) => s.item);
  return createPortal(<Presence>{item && <LightboxSurface key={item.layoutId} item={item} />}</Presence>, document.body);
}

/** The bytes already held for the image when there are any; the server's otherwise. */
async function rawBytes(item: LightboxItem): Promise<Blob> {
  return cachedImageBytes(item.source, item.id) ?? conversationsApi.previewRaw(item.source, item.id);
}

function fit(size: { width: number; height: number } | null): CSSProperties {
  if (!size) return {};
  const margin = 4 * parseFloat(getComputedStyle(document.documentElement).fontSize || '16');
  const scale = Math.min(1, (window.innerWidth - margin) / size.width, (window.innerHeight - margin) / size.height);
  return { width: Math.max(1, Math.round(size.width * scale)), height: Math.max(1, Math.round(size.height * scale)) };
}

function LightboxSurface({ item }: { item: LightboxItem }) {
  const { t } = useTranslation('chat');
  const close = useLightbox((s) => s.close);
  const reduced = useReducedMotion();
  const dialog = useRef<HTMLDivElement>(null);
  const dragged = useRef(false);
  const [thumb] = useState(() => cachedImage(item.source, item.id, true) ?? cachedImage(item.source, item.id, false));
  const [raw, setRaw] = useState(() => cachedImage(item.source, item.id, false));
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [grown, setGrown] = useState(reduced || !thumb);
  const [loaded, setLoaded] = useState(false);
  const [, setViewport] = useState(0);
  const download = useDownload(t('files.downloadFailed'));

  useEffect(() => retainImage(item.source, item.id), [item.source, item.id]);
  useEffect(() => {
    let live = true;
    loadRawImage(item.source, item.id).then((url) => live && setRaw(url), () => undefined);
    return () => {
      live = false;
    };
  }, [item.source, item.id]);

  useEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null;
    dialog.current?.focus();
    const pop = pushLayer((event) => {
      if (event.key === 'Tab' && dialog.current) {
        event.preventDefault();
        cycleFocus(dialog.current, event.shiftKey);
        return;
      }
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      useLightbox.getState().close();
    });
    const resize = () => setViewport((n) => n + 1);
    window.addEventListener('resize', resize);
    return () => {
      pop();
      window.removeEventListener('resize', resize);
      if (returnTo?.isConnected) returnTo.focus();
    };
  }, []);

  const measure = (img: HTMLImageElement, full: boolean) => {
    if (full || !size) setSize({ width: img.naturalWidth, height: img.naturalHeight });
    if (full) setLoaded(true);
  };

  const onDragEnd = (_: unknown, info: PanInfo) => {
    if (info.offset.y > CLOSE_DRAG_PX || info.velocity.y > CLOSE_FLING_PX_S) close();
  };

  const openDocument = () => {
    close();
    void openViewer({ source: item.source, id: item.id, title: item.filename }).catch(() => undefined);
  };

  const busy = download.busy;
  return (
    <div ref={dialog} role="dialog" aria-modal="true" aria-label={t('lightbox.label')} tabIndex={-1} className="cf-lightbox">
      <motion.div className="cf-lightbox__backdrop" onClick={close}
        initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }} transition={{ duration: reduced ? 0 : 0.2 }} />
      <motion.div className="cf-lightbox__bar"
        initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }} transition={{ duration: reduced ? 0 : 0.16 }}>
        <span className="cf-lightbox__name" title={item.filename}>{item.filename}</span>
        <Button size="sm" variant="secondary" icon={<Download size={14} />} loading={busy}
          onClick={() => void download.run('raw', () => rawBytes(item), item.filename)}>
          {t('lightbox.download')}
        </Button>
        <Button size="sm" variant="secondary" icon={<FileText size={14} />} onClick={openDocument}>
          {t('lightbox.openDocument')}
        </Button>
        <IconButton label={t('lightbox.close')} icon={<X size={16} />} variant="secondary" size="sm" tooltipSide="bottom" onClick={close} />
      </motion.div>
      <motion.div
        layoutId={thumb ? item.layoutId : undefined}
        className="cf-lightbox__frame"
        style={fit(size)}
        initial={thumb ? undefined : { opacity: 0, scale: reduced ? 1 : 0.96 }}
        animate={{ opacity: 1, scale: 1 }}
        exit={thumb ? undefined : { opacity: 0 }}
        transition={reduced ? { duration: 0 } : GROWTH}
        drag={reduced ? false : 'y'}
        dragSnapToOrigin
        dragElastic={0.6}
        onDragStart={() => { dragged.current = true; }}
        onDragEnd={onDragEnd}
        onLayoutAnimationComplete={() => setGrown(true)}
        onAnimationComplete={() => setGrown(true)}
        onClick={() => {
          if (dragged.current) dragged.current = false;
          else close();
        }}
      >
        {thumb && <img src={thumb} alt="" draggable={false} className="cf-lightbox__img" onLoad={(e) => measure(e.currentTarget, false)} />}
        {raw && (
          <motion.img src={raw} alt={item.filename} draggable={false} className="cf-lightbox__img cf-lightbox__img--full"
            onLoad={(e) => measure(e.currentTarget, true)}
            initial={{ opacity: 0 }} animate={{ opacity: grown && loaded ? 1 : 0 }} transition={{ duration: reduced ? 0 : 0.15 }} />
        )}
        {!raw && <span className="cf-lightbox__spinner"><Spinner size={22} /></span>}
      </motion.div>
    </div>
  );
}
