import { useEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, RotateCcw, ZoomIn, ZoomOut } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { loadPdfRenderer } from './loadPdfRenderer';
import type { PDFDocumentProxy, PDFDocumentLoadingTask, RenderTask } from './pdfRenderer';
import { DEFAULT_ZOOM_STEP, ZOOM_STEPS, canvasSize, pageScale } from './pdfGeometry';
import { IconButton, Spinner } from '@/frame/ui';

const isCancellation = (error: unknown) => (error as { name?: string } | null)?.name === 'RenderingCancelledException';

/** A PDF drawn one page at a time on a canvas, with page and zoom controls. */
export function PdfView({ data }: { data: Uint8Array }) {
  const { t } = useTranslation('viewer');
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [pageCount, setPageCount] = useState(0);
  const [page, setPage] = useState(1);
  const [zoomStep, setZoomStep] = useState(DEFAULT_ZOOM_STEP);
  const [rendering, setRendering] = useState(false);
  const [failed, setFailed] = useState(false);
  const [resizes, setResizes] = useState(0);
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // pdf.js refuses a canvas while an earlier render on it is still winding down.
  const previousRender = useRef<Promise<unknown>>(Promise.resolve());

  useEffect(() => {
    let closed = false;
    let task: PDFDocumentLoadingTask | null = null;
    setDoc(null);
    setPageCount(0);
    setPage(1);
    setFailed(false);
    loadPdfRenderer()
      .then((pdf) => {
        if (closed) return;
        // pdf.js takes the buffer over to its worker; hand it a copy so the caller's bytes stay usable.
        task = pdf.getDocument({ data: data.slice(), isEvalSupported: false });
        return task.promise.then((opened) => {
          if (closed) return;
          setRendering(true);
          setDoc(opened);
          setPageCount(opened.numPages);
        });
      })
      .catch(() => {
        if (!closed) setFailed(true);
      });
    return () => {
      closed = true;
      void task?.destroy();
    };
  }, [data]);

  useEffect(() => {
    let frame = 0;
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setResizes((n) => n + 1));
    };
    window.addEventListener('resize', onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  useEffect(() => {
    if (!doc) return;
    let stale = false;
    let task: RenderTask | null = null;
    setRendering(true);
    const run = previousRender.current
      .catch(() => undefined)
      .then(() => (stale ? undefined : doc.getPage(page)))
      .then((pdfPage) => {
        const canvas = canvasRef.current;
        if (stale || !pdfPage || !canvas) return;
        const natural = pdfPage.getViewport({ scale: 1 });
        const scale = pageScale(areaRef.current?.clientWidth ?? 0, natural.width, ZOOM_STEPS[zoomStep]);
        const viewport = pdfPage.getViewport({ scale });
        const size = canvasSize(viewport, window.devicePixelRatio);
        canvas.width = size.pixelWidth;
        canvas.height = size.pixelHeight;
        canvas.style.width = `${size.cssWidth}px`;
        canvas.style.height = `${size.cssHeight}px`;
        task = pdfPage.render({
          canvas,
          viewport,
          transform: size.ratio === 1 ? undefined : [size.ratio, 0, 0, size.ratio, 0, 0],
        });
        return task.promise.then(() => {
          if (!stale) setRendering(false);
        });
      })
      .catch((error: unknown) => {
        if (!stale && !isCancellation(error)) setFailed(true);
      });
    previousRender.current = run;
    return () => {
      stale = true;
      task?.cancel();
    };
  }, [doc, page, zoomStep, resizes]);

  if (failed) {
    return (
      <div className="vw-state" role="alert">
        <p className="vw-state-title">{t('error.pdf')}</p>
      </div>
    );
  }

  const total = pageCount || 1;
  const goTo = (next: number) => {
    setPage(Math.min(Math.max(next, 1), total));
    areaRef.current?.scrollTo({ top: 0 });
  };
  return (
    <div className="vw-pdf">
      <div className="vw-pdf-toolbar">
        <div className="vw-pdf-group">
          <IconButton label={t('action.previousPage')} icon={<ChevronLeft size={16} />} disabled={page <= 1} onClick={() => goTo(page - 1)} />
          <span className="vw-pdf-label">{t('meta.page', { page, total })}</span>
          <IconButton label={t('action.nextPage')} icon={<ChevronRight size={16} />} disabled={page >= total} onClick={() => goTo(page + 1)} />
        </div>
        <div className="vw-pdf-group">
          <IconButton label={t('action.zoomOut')} icon={<ZoomOut size={16} />} disabled={zoomStep <= 0} onClick={() => setZoomStep((s) => Math.max(0, s - 1))} />
          <span className="vw-pdf-label vw-pdf-zoom">{Math.round(ZOOM_STEPS[zoomStep] * 100)}%</span>
          <IconButton
            label={t('action.zoomIn')}
            icon={<ZoomIn size={16} />}
            disabled={zoomStep >= ZOOM_STEPS.length - 1}
            onClick={() => setZoomStep((s) => Math.min(ZOOM_STEPS.length - 1, s + 1))}
          />
          <IconButton label={t('action.resetZoom')} icon={<RotateCcw size={15} />} onClick={() => setZoomStep(DEFAULT_ZOOM_STEP)} />
        </div>
      </div>
      <div className="vw-pdf-area" ref={areaRef}>
        <div className="vw-pdf-sheet" data-rendering={rendering || !doc || undefined}>
          <canvas ref={canvasRef} className="vw-pdf-canvas" />
        </div>
        {(rendering || !doc) && (
          <div className="vw-pdf-busy">
            <Spinner size={22} label={t('state.rendering')} />
          </div>
        )}
      </div>
    </div>
  );
}
