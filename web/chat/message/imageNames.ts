// File names the thread shows as pictures rather than chips.
const IMAGE_NAME = /\.(png|jpe?g|gif|webp|bmp|avif|svg)$/i;

export function isImageName(filename: string): boolean {
  return IMAGE_NAME.test(filename.trim());
}
