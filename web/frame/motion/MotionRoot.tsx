import { useEffect, useState, type ReactNode } from 'react';
import { LazyMotion, MotionConfig, type FeatureBundle } from 'motion/react';
import { useReducedMotion } from './reducedMotion';
import { motionRequested } from './request';

async function importOnce<T>(load: () => Promise<T>): Promise<T> {
  try {
    return await load();
  } catch {
    // One more try: a chunk that failed once (a dropped connection in a browser) usually loads the
    // second time, and without the features every motion component would stay in its first state.
    return load();
  }
}

// Tweens, variants and exits first: what the first screens animate with. Asked for as soon as this
// code is there (the frame's is fetched behind the sign-in form), not when the first part mounts.
let features: Promise<FeatureBundle> | undefined;
function load(): Promise<FeatureBundle> {
  features ??= motionRequested
    .then(() => importOnce(() => import('./features').then((m) => m.default as FeatureBundle)))
    .catch((error: unknown) => {
      // The next part that mounts tries again.
      features = undefined;
      throw error;
    });
  return features;
}
void load().catch(() => undefined);

// Drag and layout a moment later: registering them is global, and each motion component takes
// newly registered features up at its next render.
let max: Promise<FeatureBundle> | undefined;
function loadMax(): Promise<FeatureBundle> {
  max ??= load()
    // A second after the first animations, out of the way of the first screen's own loading.
    .then(() => new Promise((resolve) => setTimeout(resolve, 1000)))
    .then(() => importOnce(() => import('./featuresMax').then((m) => m.default as FeatureBundle)));
  return max;
}

type Point = { x: number; y: number };
const samePoint = (point: Point) => point;

/**
 * What every motion component needs above it: the features, and reduced motion. Each part of the
 * interface that animates (workspace frame, viewer, showcase, splash) carries its own, so the
 * screens that do not animate load none of the animation library.
 */
export function MotionRoot({ children }: { children: ReactNode }) {
  const reduced = useReducedMotion();
  const [more, setMore] = useState<FeatureBundle | null>(null);
  useEffect(() => {
    let live = true;
    void loadMax().then((bundle) => {
      if (live) setMore(bundle);
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <LazyMotion features={load}>
      {/* Given at once, the bundle registers as this renders; nothing below it takes its context. */}
      {more && <LazyMotion features={more}>{null}</LazyMotion>}
      {/* A motion component takes newly registered features up at its next render: when that is the
          render of its exit (a drawer closed before drag had loaded), the exit never reports its end
          and the element stays in the page. A new config value (the same, identity, page-point
          transform) has every motion component render once as drag and layout arrive, while idle. */}
      <MotionConfig reducedMotion={reduced ? 'always' : 'never'} transformPagePoint={more ? samePoint : undefined}>
        {children}
      </MotionConfig>
    </LazyMotion>
  );
}
