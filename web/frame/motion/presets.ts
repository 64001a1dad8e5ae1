import type { Transition, Variant, Variants } from 'motion/react';
import { duration, tween } from './tokens';

const { fast, base, slow } = duration;

/** Every preset names its states `initial`, `enter` and (when it leaves) `exit`. */
export type Preset = Variants & { initial: Variant; enter: Variant; exit?: Variant };

// The splash's presets (splashMark, splashCaption, splashLine, splashOut) are CSS keyframes in
// frame.css: the splash is drawn before the first screen, ahead of the animation library.
export const presets = {
  routeIn: {
    initial: { opacity: 0, y: 8 },
    enter: { opacity: 1, y: 0, transition: tween(base) },
    exit: { opacity: 0, y: -4, transition: tween(fast) },
  },
  fadeUp: {
    initial: { opacity: 0, y: 6 },
    enter: { opacity: 1, y: 0, transition: tween(base) },
    exit: { opacity: 0, y: -6, transition: tween(fast) },
  },
  popIn: {
    initial: { opacity: 0, scale: 0.96, y: 4 },
    enter: { opacity: 1, scale: 1, y: 0, transition: tween(base) },
    exit: { opacity: 0, scale: 0.96, y: 4, transition: tween(fast) },
  },
  overlayIn: {
    initial: { opacity: 0 },
    enter: { opacity: 1, transition: tween(base) },
    exit: { opacity: 0, transition: tween(fast) },
  },
  sheetIn: {
    initial: { opacity: 0, x: 24 },
    enter: { opacity: 1, x: 0, transition: tween(slow) },
    exit: { opacity: 0, x: 24, transition: tween(base) },
  },
  drawerIn: {
    initial: { x: '-100%' },
    enter: { x: 0, transition: tween(slow) },
    exit: { x: '-100%', transition: tween(base) },
  },
  bottomSheetIn: {
    initial: { y: '100%' },
    enter: { y: 0, transition: tween(slow) },
    exit: { y: '100%', transition: tween(base) },
  },
  tapActions: {
    initial: { opacity: 0, y: 6, scale: 0.96 },
    enter: { opacity: 1, y: 0, scale: 1, transition: tween(fast) },
    exit: { opacity: 0, y: 4, scale: 0.98, transition: tween(fast) },
  },
  listCascade: {
    initial: {},
    enter: { transition: { staggerChildren: 0.03, delayChildren: 0.02 } },
  },
  listItem: {
    initial: { opacity: 0, y: 6 },
    enter: { opacity: 1, y: 0, transition: tween(base) },
    exit: { opacity: 0, transition: tween(fast) },
  },
  collapse: {
    initial: { height: 0, opacity: 0 },
    enter: { height: 'auto', opacity: 1, transition: { height: tween(slow), opacity: tween(base, 0.04) } },
    exit: { height: 0, opacity: 0, transition: { height: tween(base), opacity: tween(fast) } },
  },
  collapseClip: {
    initial: { clipPath: 'inset(0 0 100% 0)', opacity: 0 },
    enter: { clipPath: 'inset(0 0 0% 0)', opacity: 1, transition: { clipPath: tween(slow), opacity: tween(base, 0.04) } },
    exit: { clipPath: 'inset(0 0 100% 0)', opacity: 0, transition: { clipPath: tween(base), opacity: tween(fast) } },
  },
  shimmer: {
    initial: { opacity: 0.5 },
    enter: { opacity: [0.5, 0.85, 0.5], transition: { duration: 1.4, ease: 'easeInOut', repeat: Infinity } },
  },
} satisfies Record<string, Preset>;

export type PresetName = keyof typeof presets;

const ZERO: Transition = { duration: 0, delay: 0, staggerChildren: 0, delayChildren: 0, repeat: 0 };

/** Same states, every transition instant and undelayed (reduced motion). */
export function stillPreset(preset: Preset): Preset {
  const out: Record<string, Variant> = {};
  for (const [state, variant] of Object.entries(preset)) {
    if (typeof variant === 'function') { out[state] = variant; continue; }
    const { transition: _drop, ...rest } = variant as Record<string, unknown>;
    // A repeating keyframe list would still loop; settle on its resting value.
    for (const [prop, value] of Object.entries(rest)) if (Array.isArray(value)) rest[prop] = value[0];
    out[state] = { ...rest, transition: ZERO } as Variant;
  }
  return out as Preset;
}

