import type { Transition } from 'motion/react';

/** Durations in seconds; the CSS side mirrors them as --motion-fast/base/slow. */
export const duration = { fast: 0.12, base: 0.16, slow: 0.24 } as const;

export const ease = [0.22, 0.61, 0.36, 1] as const;

/** Sliding indicators: switch knob, selected tab pill. */
export const spring: Transition = { type: 'spring', stiffness: 520, damping: 38, mass: 0.7 };

export const instant: Transition = { duration: 0, delay: 0 };

export const tween = (seconds: number, delay = 0): Transition => ({ duration: seconds, ease, delay });

/**
 * How long a leaving element may take over its exit before it is removed anyway. An exit can fail
 * to report its end (features of the animation library arriving while it runs, a tab in the
 * background): without a limit the element would stay in the page, invisible or frozen half-way,
 * and a modal one would cover everything under it.
 */
export const EXIT_GRACE_MS = 1000;
