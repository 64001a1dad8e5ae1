export const ZOOM_STEPS = [0.5, 0.75, 1, 1.25, 1.5, 2, 3] as const;
/** 100 %: where the view starts and where "Reset zoom" goes back to. */
export const DEFAULT_ZOOM_STEP = 2;

const AREA_PADDING = 48;
const MIN_FIT = 0.2;
const MAX_PIXEL_RATIO = 2;

/**
 * Scale that fits a page (width at scale 1) into the scrolling area, times the zoom.
 * An area not laid out yet (width 0) counts as exactly as wide as the page.
 */
export function pageScale(areaWidth: number, pageWidth: number, zoom: number): number {
  const width = areaWidth > 0 ? areaWidth : pageWidth;
  return Math.max(MIN_FIT, (width - AREA_PADDING) / pageWidth) * zoom;
}

export interface CanvasSize {
  /** Backing store in device pixels. */
  pixelWidth: number;
  pixelHeight: number;
  /** Displayed size in CSS pixels. */
  cssWidth: number;
  cssHeight: number;
  /** Scale of the drawing transform; 1 means none. */
  ratio: number;
}

/** Canvas size for a viewport; the backing store is at most twice the CSS size, whatever the screen. */
export function canvasSize(viewport: { width: number; height: number }, devicePixelRatio: number | undefined): CanvasSize {
  const ratio = Math.min(MAX_PIXEL_RATIO, devicePixelRatio || 1);
  return {
    pixelWidth: Math.floor(viewport.width * ratio),
    pixelHeight: Math.floor(viewport.height * ratio),
    cssWidth: Math.floor(viewport.width),
    cssHeight: Math.floor(viewport.height),
    ratio,
  };
}
