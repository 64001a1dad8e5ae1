import { useState } from 'react';
import { useTranslation } from '@/i18n';

/** An image fitted to the area; activating it toggles actual size and back. */
export function ImageView({ src, alt }: { src: string; alt: string }) {
  const { t } = useTranslation('viewer');
  const [actual, setActual] = useState(false);
  const label = actual ? t('action.fit') : t('action.actualSize');
  return (
    <div className={actual ? 'vw-image vw-image-actual' : 'vw-image'}>
      <button type="button" className="vw-image-toggle" aria-label={label} title={label} aria-pressed={actual} onClick={() => setActual((v) => !v)}>
        <img src={src} alt={alt} draggable={false} />
      </button>
    </div>
  );
}
