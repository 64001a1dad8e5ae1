// Which files count as images: the chips, the vision note and the message thumbnails agree on this.
const IMAGE_EXTENSIONS = ['.png', '.jpg', '.jpeg', '.gif', '.webp', '.bmp', '.avif', '.svg'];

/** By name alone (a message's attachment references carry no type). */
export function isImageName(name: string): boolean {
  const lower = name.trim().toLowerCase();
  return IMAGE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

export function isImageFile(file: { name: string; type?: string }): boolean {
  return (file.type ?? '').startsWith('image/') || isImageName(file.name);
}
