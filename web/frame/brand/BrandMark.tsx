import type { CSSProperties } from 'react';
import { displayName } from '@/buildInfo';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '../motion';

// The waves draw in by their dash offset over a length normalised to 1 (see frame.css): the same
// path-length animation as the motion presets', without the animation library, since the mark
// is on the very first screens.
const drawn = (delay: number): { pathLength: number; className: string; style: CSSProperties } => ({
  pathLength: 1,
  className: 'brand-mark__wave--draw',
  style: { animationDelay: `${delay}s` },
});

/** The two-wave mark; `animated` draws the waves in, as on the splash. */
export function BrandMark({ size = 40, animated = false }: { size?: number; animated?: boolean }) {
  const reduced = useReducedMotion();
  const draw = animated && !reduced;
  const wave = (delay: number) => (draw ? drawn(delay) : {});
  return (
    <svg width={size} height={size * 0.75} viewBox="0 4 52 30" aria-hidden="true" className="brand-mark">
      <defs>
        <linearGradient id="brand-mark-gradient" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#a9c8ff" />
          <stop offset="1" stopColor="#6f97e6" />
        </linearGradient>
      </defs>
      <path d="M4 28c5-8 10-8 15 0s10 8 15 0 7-6 10-3" fill="none" stroke="url(#brand-mark-gradient)"
        strokeWidth="4" strokeLinecap="round" {...wave(0.1)} />
      <path d="M4 17c5-8 10-8 15 0s10 8 15 0 7-6 10-3" fill="none" stroke="#8ab4f8" strokeOpacity="0.45"
        strokeWidth="2.5" strokeLinecap="round" {...wave(0.25)} />
    </svg>
  );
}

/** The product wordmark in the display face: the build's display name, as the sidebar and About show it. */
export function Wordmark({ size = 22 }: { size?: number }) {
  const { t } = useTranslation('common');
  return <span className="brand-wordmark" style={{ fontSize: size }}>{displayName(t('brand'))}</span>;
}
