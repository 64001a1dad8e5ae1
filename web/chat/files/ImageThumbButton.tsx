import { m as motion } from 'motion/react';
import { ImageIcon } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { useLightbox } from './lightboxStore';
import { useChatImage } from './useChatImage';

export interface ImageThumbButtonProps {
  source: string;
  id: string;
  filename: string;
  /** Shared-element key linking the thumbnail to the lightbox. */
  layoutId: string;
}

/** A framed thumbnail in the thread that grows into the lightbox. */
export function ImageThumbButton({ source, id, filename, layoutId }: ImageThumbButtonProps) {
  const { t } = useTranslation('chat');
  const { ref, src } = useChatImage<HTMLButtonElement>(source, id, true);
  const shown = useLightbox((s) => s.item?.layoutId === layoutId);
  const open = useLightbox((s) => s.open);
  return (
    <button
      ref={ref}
      type="button"
      className="cf-thumb"
      aria-label={t('lightbox.preview', { name: filename })}
      title={filename}
      onClick={() => open({ source, id, filename, layoutId })}
    >
      {src ? (
        <motion.img layoutId={layoutId} src={src} alt="" draggable={false} className="cf-thumb__img"
          style={{ visibility: shown ? 'hidden' : 'visible' }} />
      ) : (
        <span className="cf-thumb__placeholder" aria-hidden="true">
          <ImageIcon size={22} />
        </span>
      )}
    </button>
  );
}
