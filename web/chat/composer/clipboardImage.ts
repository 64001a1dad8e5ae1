// A screenshot on the system clipboard (desktop shell) becomes a PNG file for the composer.
import type { ClipboardImage } from '@/bridge';

/** The pixel bytes to draw, or null when the image is empty or its bytes fall short. */
export function clipboardPixels(image: ClipboardImage | null): Uint8ClampedArray<ArrayBuffer> | null {
  if (!image) return null;
  const { width, height, rgba } = image;
  if (!(width > 0 && height > 0) || !Number.isInteger(width) || !Number.isInteger(height)) return null;
  const needed = width * height * 4;
  if (!rgba || rgba.length < needed) return null;
  // Copy exactly the frame: ImageData wants its own buffer of precisely width × height × 4 bytes.
  const pixels = new Uint8ClampedArray(needed);
  pixels.set(rgba.subarray(0, needed));
  return pixels;
}

export function screenshotName(now: number): string {
  return `screenshot-${now}.png`;
}

/** Draws the pixels and encodes them as PNG; null on any failure. */
export async function clipboardImageToFile(image: ClipboardImage | null, now = Date.now()): Promise<File | null> {
  const pixels = clipboardPixels(image);
  if (!pixels || !image) return null;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.putImageData(new ImageData(pixels, image.width, image.height), 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) return null;
    return new File([blob], screenshotName(now), { type: 'image/png' });
  } catch {
    return null;
  }
}
