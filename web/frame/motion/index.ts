import { useMemo } from 'react';
import { presets, stillPreset, type Preset, type PresetName } from './presets';
import { instant, spring as springTransition } from './tokens';
import { useReducedMotion } from './reducedMotion';

export { duration, ease, spring, instant, tween, EXIT_GRACE_MS } from './tokens';
export { presets, stillPreset, type Preset, type PresetName } from './presets';
export { Presence } from './Presence';
export { useReducedMotion, useReduceMotionAttribute, useMotionPreference, REDUCED_MOTION_QUERY } from './reducedMotion';

/** Spread onto a motion element: `<motion.div {...usePreset('popIn')} />`. */
export function usePreset(name: PresetName): { variants: Preset; initial: 'initial'; animate: 'enter'; exit: 'exit' } {
  const reduced = useReducedMotion();
  return useMemo(() => {
    const preset: Preset = presets[name];
    return { variants: reduced ? stillPreset(preset) : preset, initial: 'initial', animate: 'enter', exit: 'exit' };
  }, [name, reduced]);
}

/** The shared spring, or an instant jump under reduced motion. */
export function useSpring() {
  return useReducedMotion() ? instant : springTransition;
}
