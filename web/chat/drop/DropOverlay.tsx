import { m as motion } from 'motion/react';
import { FileUp } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Presence, usePreset } from '@/frame/motion';
import './drop.css';

export function DropOverlay({ show }: { show: boolean }) {
  const { t } = useTranslation('chat');
  const preset = usePreset('overlayIn');
  return (
    <Presence>
      {show && (
        <motion.div className="drop-overlay" aria-live="polite" {...preset}>
          <div className="drop-overlay__frame">
            <FileUp size={28} aria-hidden="true" />
            <p className="drop-overlay__title">{t('drop.title')}</p>
            <p className="drop-overlay__hint">{t('drop.hint')}</p>
          </div>
        </motion.div>
      )}
    </Presence>
  );
}
