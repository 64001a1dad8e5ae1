// The signed-out screens (connect, sign-in, password change) enter with their preset played by the
// browser's own animation engine, so they are drawn before the animation library has arrived: the
// same states, duration, delay and easing as the preset, for an element that only ever enters.
import { createElement, useLayoutEffect, useRef, type ComponentPropsWithRef, type ElementType, type ReactElement } from 'react';
import type { Transition, Variant } from 'motion/react';
import type { Preset } from './presets';

interface EntranceProps {
  variants?: Preset;
  initial?: string;
  animate?: string;
  exit?: string;
}

type State = Record<string, unknown>;

const px = (v: unknown) => (typeof v === 'number' ? `${v}px` : String(v));

/** The CSS of a state's opacity and transform, composed in the animation library's order. */
export function stateStyle(state: State): { opacity?: number; transform?: string } {
  const out: { opacity?: number; transform?: string } = {};
  if (typeof state.opacity === 'number') out.opacity = state.opacity;
  const parts: string[] = [];
  if (state.x !== undefined && state.x !== 0) parts.push(`translateX(${px(state.x)})`);
  if (state.y !== undefined && state.y !== 0) parts.push(`translateY(${px(state.y)})`);
  if (state.scale !== undefined && state.scale !== 1) parts.push(`scale(${String(state.scale)})`);
  if ('x' in state || 'y' in state || 'scale' in state) out.transform = parts.length ? parts.join(' ') : 'none';
  return out;
}

function stateOf(variants: Preset | undefined, name: string | undefined): State {
  const v: Variant | undefined = name && variants ? variants[name] : undefined;
  return v && typeof v === 'object' ? (v as State) : {};
}

function timing(transition: Transition | undefined): KeyframeAnimationOptions | null {
  const t = (transition ?? {}) as { duration?: number; delay?: number; ease?: readonly number[] };
  if (!t.duration) return null;
  const easing = Array.isArray(t.ease) && t.ease.length === 4 ? `cubic-bezier(${t.ease.join(', ')})` : 'ease';
  return { duration: t.duration * 1000, delay: (t.delay ?? 0) * 1000, easing, fill: 'backwards' };
}

function entrance(tag: string) {
  function Entering(props: EntranceProps & ComponentPropsWithRef<'div'>): ReactElement {
    const { variants, initial, animate, exit: _exit, style, ref: outerRef, ...rest } = props;
    const own = useRef<HTMLElement | null>(null);
    const { transition, ...enterState } = stateOf(variants, animate) as State & { transition?: Transition };
    const from = stateStyle(stateOf(variants, initial));
    const to = stateStyle(enterState);

    useLayoutEffect(() => {
      const el = own.current;
      const options = timing(transition);
      if (!el || !options || typeof el.animate !== 'function') return;
      const animation = el.animate([{ ...to, ...from }, { ...from, ...to }], options);
      return () => animation.cancel();
      // Enters once, as the element mounts.
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    const setRef = (el: HTMLElement | null) => {
      own.current = el;
      if (typeof outerRef === 'function') outerRef(el as HTMLDivElement);
      else if (outerRef) (outerRef as { current: unknown }).current = el;
    };
    return createElement(tag as ElementType, { ...rest, ref: setRef, style: { ...style, ...to } });
  }
  Entering.displayName = `entrance.${tag}`;
  return Entering;
}

const made = new Map<string, ReturnType<typeof entrance>>();

/** `<motion.main {...usePreset('fadeUp')}>` with no animation library: entering presets only. */
export const motion = new Proxy({} as Record<string, ReturnType<typeof entrance>>, {
  get(_, tag: string) {
    let component = made.get(tag);
    if (!component) made.set(tag, (component = entrance(tag)));
    return component;
  },
});
