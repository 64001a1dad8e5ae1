import { invoke } from '@/bridge';
import { MEASUREMENT_MS, summarize, type FrameSummary } from './summary';
import { buildSyntheticPage } from './synthetic';

const SCROLL_STEP_PX = 40;

function nextFrame(): Promise<number> {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

/** Records frame intervals for 3 s, running `step` after each frame until then. */
export function measure(step?: () => void): Promise<FrameSummary> {
  return new Promise((resolve) => {
    const start = performance.now();
    let previous = start;
    const intervals: number[] = [];
    const onFrame = (t: number) => {
      intervals.push(t - previous);
      previous = t;
      if (t - start < MEASUREMENT_MS) {
        step?.();
        requestAnimationFrame(onFrame);
      } else {
        resolve(summarize(intervals, t - start));
      }
    };
    requestAnimationFrame(onFrame);
  });
}

async function scrollTest(): Promise<FrameSummary> {
  const { overlay, scroller } = buildSyntheticPage(document);
  document.body.append(overlay);
  try {
    await nextFrame();
    // Content does not change during the run: its height is read once.
    const max = scroller.scrollHeight - scroller.clientHeight;
    return await measure(() => {
      if (scroller.scrollTop >= max - 1) scroller.scrollTop = 0;
      else scroller.scrollTop += SCROLL_STEP_PX;
    });
  } finally {
    overlay.remove();
  }
}

/** One run: ask for a mode, measure, report; every failure ends it silently. */
export async function runHarness(): Promise<void> {
  try {
    const mode = await invoke<unknown>('diag_mode');
    if (mode !== 'idle' && mode !== 'scroll') return;
    const idle = await measure();
    const scroll = mode === 'scroll' ? await scrollTest() : null;
    const report = {
      mode,
      idle,
      scroll,
      device_pixel_ratio: window.devicePixelRatio,
      screen: `${window.screen.width}x${window.screen.height}`,
      screen_pos: `${window.screenX},${window.screenY}`,
      inner: `${window.innerWidth}x${window.innerHeight}`,
      user_agent: navigator.userAgent,
    };
    await invoke('diag_report', { report });
  } catch {
    // The harness never disturbs the application.
  }
}
