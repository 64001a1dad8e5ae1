import { useEffect, useState } from 'react';
import { m as motion } from 'motion/react';
import { useTranslation } from '@/i18n';
import { isDesktop } from '@/bridge';
import { Presence, usePreset, useReducedMotion } from './motion';
import { BrandMark, Wordmark } from './brand/BrandMark';
import { markSplashSeen, splashSeen } from './splashSeen';
import { requestMotion } from './motion/request';

export const SPLASH_MS = 2200;
export const SPLASH_REDUCED_MS = 500;

/** Browsers only, once per tab: the brand over the page colour while the app settles. */
export function Splash() {
  const [shown, setShown] = useState(() => {
    const show = !isDesktop() && !splashSeen();
    // The splash is the first thing drawn and it animates at once.
    if (show) requestMotion();
    return show;
  });
  const reduced = useReducedMotion();

  useEffect(() => {
    if (!shown) return;
    markSplashSeen();
    const hide = () => setShown(false);
    const timer = window.setTimeout(hide, reduced ? SPLASH_REDUCED_MS : SPLASH_MS);
    window.addEventListener('keydown', hide, true);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('keydown', hide, true);
    };
    // The duration is fixed when the splash appears.
  }, [shown]);

  return <Presence>{shown && <SplashScreen onPress={() => setShown(false)} />}</Presence>;
}

function SplashScreen({ onPress }: { onPress: () => void }) {
  const { t } = useTranslation('common');
  const out = usePreset('splashOut');
  const mark = usePreset('splashMark');
  const caption = usePreset('splashCaption');
  const line = usePreset('splashLine');
  return (
    <motion.div className="frame-splash" aria-hidden="true" data-testid="splash" onPointerDown={onPress} {...out}>
      <motion.div className="frame-splash__mark" {...mark}>
        <BrandMark size={132} animated />
      </motion.div>
      <motion.div className="frame-splash__caption" {...caption}>
        <Wordmark size={44} />
        <span className="frame-splash__tagline">{t('splash.tagline')}</span>
      </motion.div>
      <div className="frame-splash__track">
        <motion.div className="frame-splash__line" {...line} />
      </div>
    </motion.div>
  );
}
