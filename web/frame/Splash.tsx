import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '@/i18n';
import { isDesktop } from '@/bridge';
import { EXIT_GRACE_MS, usePreset, useReducedMotion } from './motion';
import { leave, motion } from './motion/entrance';
import { BrandMark, Wordmark } from './brand/BrandMark';
import { markSplashSeen, splashSeen } from './splashSeen';

export const SPLASH_MS = 2200;
export const SPLASH_REDUCED_MS = 500;

type Phase = 'shown' | 'leaving' | 'gone';

/**
 * Browsers only, once per tab: the brand over the page colour while the app settles. It is drawn
 * before the first screen, so it plays its presets without the animation library, whose code
 * would otherwise be fetched ahead of the sign-in form.
 */
export function Splash() {
  const [phase, setPhase] = useState<Phase>(() => (!isDesktop() && !splashSeen() ? 'shown' : 'gone'));
  const reduced = useReducedMotion();
  const hide = () => setPhase((p) => (p === 'shown' ? 'leaving' : p));

  useEffect(() => {
    if (phase !== 'shown') return;
    markSplashSeen();
    const timer = window.setTimeout(hide, reduced ? SPLASH_REDUCED_MS : SPLASH_MS);
    window.addEventListener('keydown', hide, true);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('keydown', hide, true);
    };
    // The duration is fixed when the splash appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [phase === 'shown']);

  if (phase === 'gone') return null;
  return <SplashScreen leaving={phase === 'leaving'} onPress={hide} onGone={() => setPhase('gone')} />;
}

function SplashScreen({ leaving, onPress, onGone }: { leaving: boolean; onPress: () => void; onGone: () => void }) {
  const { t } = useTranslation('common');
  const out = usePreset('splashOut');
  const mark = usePreset('splashMark');
  const caption = usePreset('splashCaption');
  const line = usePreset('splashLine');
  const outRef = useRef<HTMLDivElement>(null);
  const markRef = useRef<HTMLDivElement>(null);
  const captionRef = useRef<HTMLDivElement>(null);
  const lineRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!leaving) return;
    let live = true;
    const gone = () => {
      if (!live) return;
      live = false;
      onGone();
    };
    // Everything leaves together; the splash goes once the longest has ended. A tab in the
    // background may never report the end: the grace removes the splash anyway.
    void Promise.all([
      leave(outRef.current, out.variants),
      leave(markRef.current, mark.variants),
      leave(captionRef.current, caption.variants),
      leave(lineRef.current, line.variants),
    ]).then(gone);
    const timer = window.setTimeout(gone, EXIT_GRACE_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
    // Leaves once, with the presets it entered with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [leaving]);

  return (
    <motion.div ref={outRef} className="frame-splash" aria-hidden="true" data-testid="splash"
      onPointerDown={leaving ? undefined : onPress} {...out}>
      <motion.div ref={markRef} className="frame-splash__mark" {...mark}>
        <BrandMark size={132} animated />
      </motion.div>
      <motion.div ref={captionRef} className="frame-splash__caption" {...caption}>
        <Wordmark size={44} />
        <span className="frame-splash__tagline">{t('splash.tagline')}</span>
      </motion.div>
      <div className="frame-splash__track">
        <motion.div ref={lineRef} className="frame-splash__line" {...line} />
      </div>
    </motion.div>
  );
}
