import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '@/i18n';
import { isDesktop } from '@/bridge';
import { EXIT_GRACE_MS, useReducedMotion } from './motion';
import { BrandMark, Wordmark } from './brand/BrandMark';
import { markSplashSeen, splashSeen } from './splashSeen';

export const SPLASH_MS = 2200;
export const SPLASH_REDUCED_MS = 500;

type Phase = 'shown' | 'leaving' | 'gone';

/**
 * Browsers only, once per tab: the brand over the page colour while the app settles. It is drawn
 * before the first screen, so its motion is CSS (frame.css): no script of the animation library
 * comes ahead of the sign-in form.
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
  return <SplashScreen leaving={phase === 'leaving'} still={reduced} onPress={hide} onGone={() => setPhase('gone')} />;
}

interface SplashScreenProps {
  leaving: boolean;
  still: boolean;
  onPress: () => void;
  onGone: () => void;
}

function SplashScreen({ leaving, still, onPress, onGone }: SplashScreenProps) {
  const { t } = useTranslation('common');
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!leaving) return;
    if (still) {
      onGone();
      return;
    }
    // The splash's own fade is the longest of the leaving animations. A tab in the background may
    // never report its end: the grace removes the splash anyway.
    const el = root.current;
    const ended = (event: AnimationEvent) => {
      if (event.target === el && event.animationName === 'splashOut') onGone();
    };
    el?.addEventListener('animationend', ended);
    const timer = window.setTimeout(onGone, EXIT_GRACE_MS);
    return () => {
      el?.removeEventListener('animationend', ended);
      window.clearTimeout(timer);
    };
    // Leaves once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [leaving]);

  const className = `frame-splash${leaving ? ' frame-splash--leaving' : ''}${still ? ' frame-splash--still' : ''}`;
  return (
    <div ref={root} className={className} aria-hidden="true" data-testid="splash" onPointerDown={leaving ? undefined : onPress}>
      <div className="frame-splash__mark">
        <BrandMark size={132} animated />
      </div>
      <div className="frame-splash__caption">
        <Wordmark size={44} />
        <span className="frame-splash__tagline">{t('splash.tagline')}</span>
      </div>
      <div className="frame-splash__track">
        <div className="frame-splash__line" />
      </div>
    </div>
  );
}
