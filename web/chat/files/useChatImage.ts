import { useEffect, useRef, useState } from 'react';
import { cachedImage, loadRawImage, loadThumbnail, retainImage } from './imageCache';

/** Images start loading this close to the visible part of the thread. */
export const LAZY_MARGIN_PX = 120;

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if ((overflowY === 'auto' || overflowY === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

/**
 * The address of a chat image (its thumbnail, or the raw image until the thumbnail exists),
 * loaded once the element in `ref` comes near the visible area. Undefined while nothing is known.
 */
export function useChatImage<T extends HTMLElement>(source: string, id: string, thumbnail: boolean) {
  const ref = useRef<T>(null);
  const [src, setSrc] = useState<string | undefined>(() => cachedImage(source, id, thumbnail) ?? (thumbnail ? cachedImage(source, id, false) : undefined));
  const [near, setNear] = useState(() => src !== undefined);

  useEffect(() => retainImage(source, id), [source, id]);

  useEffect(() => {
    if (near) return;
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((s) => s.isIntersecting)) {
          setNear(true);
          observer.disconnect();
        }
      },
      { root: scrollParent(el), rootMargin: `${LAZY_MARGIN_PX}px` },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [near]);

  useEffect(() => {
    if (!near) return;
    let live = true;
    const show = (url: string) => live && setSrc(url);
    if (thumbnail) {
      // The raw image shows as soon as it is there, the reduced copy replaces it when ready.
      loadRawImage(source, id).then(show, () => undefined);
      loadThumbnail(source, id).then(show, () => undefined);
    } else {
      loadRawImage(source, id).then(show, () => undefined);
    }
    return () => {
      live = false;
    };
  }, [near, source, id, thumbnail]);

  return { ref, src };
}
