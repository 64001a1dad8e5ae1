import { describe, expect, it } from 'vitest';
import { DEFAULT_ZOOM_STEP, ZOOM_STEPS, canvasSize, pageScale } from './pdfGeometry';

describe('pageScale', () => {
  it('fits the page into the area less its padding, times the zoom', () => {
    expect(pageScale(660, 612, 1)).toBeCloseTo(1);
    expect(pageScale(1272, 612, 1.5)).toBeCloseTo(3);
  });

  it('never fits below 0.2 in a narrow area', () => {
    // 48 + 612 / 5 = 170.4 px is the narrowest area that still fits above 0.2.
    expect(pageScale(150, 612, 1)).toBe(0.2);
    expect(pageScale(10, 612, 2)).toBe(0.4);
  });

  it('treats an area not laid out yet as exactly as wide as the page', () => {
    expect(pageScale(0, 600, 1)).toBeCloseTo(552 / 600);
  });

  it('starts at the 100 % step', () => {
    expect(ZOOM_STEPS[DEFAULT_ZOOM_STEP]).toBe(1);
    expect(ZOOM_STEPS).toEqual([0.5, 0.75, 1, 1.25, 1.5, 2, 3]);
  });
});

describe('canvasSize', () => {
  const viewport = { width: 612.6 * 3, height: 792.4 * 3 };

  it.each([
    [2, 2],
    [3, 2],
    [1, 1],
    [undefined, 1],
    [0, 1],
    [1.5, 1.5],
  ])('at pixel ratio %s draws with ratio %s, at most twice the CSS size', (dpr, ratio) => {
    const size = canvasSize(viewport, dpr);
    expect(size.ratio).toBe(ratio);
    expect(size.cssWidth).toBe(Math.floor(viewport.width));
    expect(size.cssHeight).toBe(Math.floor(viewport.height));
    expect(size.pixelWidth).toBe(Math.floor(viewport.width * ratio));
    expect(size.pixelHeight).toBe(Math.floor(viewport.height * ratio));
    expect(size.pixelWidth).toBeLessThanOrEqual(2 * viewport.width);
  });
});
