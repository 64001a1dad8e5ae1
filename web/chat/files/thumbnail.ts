// Reduced copies of images for the thread: at most 640 px on the longer side, JPEG 0.86.

export const THUMB_MAX = 640;
export const THUMB_QUALITY = 0.86;

/** Scale and size of the thumbnail of an image; scale 1 means the raw image serves as is. */
export function thumbnailSize(width: number, height: number): { scale: number; width: number; height: number } {
  const longer = Math.max(width, height);
  const scale = longer > 0 ? Math.min(1, THUMB_MAX / longer) : 1;
  return {
    scale,
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** Draws a reduced JPEG of the image at `rawUrl`; resolves to the raw address when it needs none or fails. */
export async function makeThumbnail(rawUrl: string): Promise<string> {
  try {
    const image = new Image();
    image.src = rawUrl;
    await image.decode();
    const size = thumbnailSize(image.naturalWidth, image.naturalHeight);
    if (size.scale >= 1) return rawUrl;
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return rawUrl;
    ctx.drawImage(image, 0, 0, size.width, size.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', THUMB_QUALITY));
    return blob ? URL.createObjectURL(blob) : rawUrl;
  } catch {
    return rawUrl;
  }
}
