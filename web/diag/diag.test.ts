import { afterEach, describe, expect, it, vi } from 'vitest';
import { percentile, summarize } from './summary';
import { buildSyntheticPage, turnWords, WORDS } from './synthetic';
import { runHarness } from './harness';

describe('frame summary', () => {
  it('a single interval has equal median and 95th percentile', () => {
    expect(summarize([16.6667], 16.6667)).toEqual({
      frames: 1,
      elapsed_ms: 16.67,
      fps: 60,
      median_ms: 16.67,
      p95_ms: 16.67,
      long_frames: 0,
    });
  });

  it('takes percentiles at round(p × (n − 1)) of the sorted intervals and rounds to 2 decimals', () => {
    // Ten intervals, unsorted: median index round(4.5) = 5, p95 index round(8.55) = 9.
    const intervals = [30.004, 16, 17, 16.5, 21, 15, 16.2, 16.8, 16.1, 16.3];
    expect(percentile(intervals, 0.5)).toBe(16.5);
    expect(percentile(intervals, 0.95)).toBe(30.004);
    expect(summarize(intervals, 3001.234567)).toEqual({
      frames: 10,
      elapsed_ms: 3001.23,
      fps: 3.33,
      median_ms: 16.5,
      p95_ms: 30,
      long_frames: 2,
    });
  });

  it('gives zeros without intervals or elapsed time', () => {
    expect(summarize([], 0)).toEqual({ frames: 0, elapsed_ms: 0, fps: 0, median_ms: 0, p95_ms: 0, long_frames: 0 });
  });
});

describe('synthetic page', () => {
  it('picks word k of turn i at (i × 7 + k × 3) mod 31', () => {
    expect(WORDS).toHaveLength(31);
    expect(turnWords(0, 4)).toBe('the a ordinary that');
    expect(turnWords(1, 3)).toBe('prose line and');
    expect(turnWords(299, 3)).toBe('cost cost real');
    expect(turnWords(4, 12).split(' ')).toHaveLength(12);
  });

  it('holds 300 turns: user bubbles, answers with code every fifth turn and three chips', () => {
    const { overlay, scroller } = buildSyntheticPage(document);
    expect(overlay.id).toBe('brivan-diag');
    expect(overlay.getAttribute('aria-hidden')).toBe('true');
    const turns = [...scroller.firstElementChild!.children] as HTMLElement[];
    expect(turns).toHaveLength(300);

    expect(turns[3].textContent).toBe(turnWords(3, 12));
    const answer10 = turns[10];
    expect(answer10.querySelector('p')!.textContent).toBe(turnWords(10, 60));
    expect(answer10.querySelector('pre')!.textContent).toBe('function frame(10) {\n  return 10 * 2\n}');
    expect([...answer10.querySelectorAll('span')].map((s) => s.textContent)).toEqual([
      'source-10-0.pdf',
      'source-10-1.pdf',
      'source-10-2.pdf',
    ]);
    expect(turns[7].querySelector('pre')).toBeNull();
    expect(turns.filter((t) => t.querySelector('pre')).length).toBe(40);
  });
});

describe('harness', () => {
  afterEach(() => {
    delete window.__BRIVAN_IPC__;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** A 60 Hz display on a fake clock; records whether the overlay is shown on each frame. */
  function fakeDisplay() {
    let now = 1_000;
    const overlaySeen: boolean[] = [];
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) =>
      setTimeout(() => {
        now += 16;
        overlaySeen.push(document.getElementById('brivan-diag') !== null);
        cb(now);
      }, 0),
    );
    return overlaySeen;
  }

  function shell(mode: unknown) {
    const reports: unknown[] = [];
    window.__BRIVAN_IPC__ = {
      key: 'k',
      invoke: async (cmd, args) => {
        if (cmd === 'diag_mode') return mode;
        if (cmd === 'diag_report') reports.push((args as { report: unknown }).report);
        return null;
      },
      transformCallback: () => 0,
      unregisterCallback: () => undefined,
    };
    return reports;
  }

  it('does nothing for an empty mode', async () => {
    const reports = shell('');
    fakeDisplay();
    await runHarness();
    expect(reports).toEqual([]);
  });

  it('reports the idle measurement alone in idle mode', async () => {
    const reports = shell('idle');
    fakeDisplay();
    await runHarness();
    expect(reports).toHaveLength(1);
    const report = reports[0] as Record<string, unknown>;
    expect(report).toMatchObject({ mode: 'idle', scroll: null, idle: { frames: 188, elapsed_ms: 3008, median_ms: 16 } });
    expect(Object.keys(report).sort()).toEqual(
      ['device_pixel_ratio', 'idle', 'inner', 'mode', 'screen', 'screen_pos', 'scroll', 'user_agent'].sort(),
    );
    expect(report.inner).toBe(`${window.innerWidth}x${window.innerHeight}`);
  });

  it('in scroll mode shows the overlay only during the scroll test', async () => {
    const reports = shell('scroll');
    const overlaySeen = fakeDisplay();
    await runHarness();
    const report = reports[0] as { scroll: { frames: number } };
    expect(report.scroll.frames).toBe(188);
    expect(overlaySeen.slice(0, 188).some(Boolean)).toBe(false);
    expect(overlaySeen.slice(188).every(Boolean)).toBe(true);
    expect(document.getElementById('brivan-diag')).toBeNull();
  });
});

describe('start-up', () => {
  afterEach(() => {
    delete window.__BRIVAN_IPC__;
    window.location.hash = '';
  });

  it.each([
    ['the main window of the shell measures once', '', true, true],
    ['a viewer window does not measure again', '#/viewer/files/f1', true, false],
    ['a browser never loads the harness', '', false, false],
  ])('%s', async (_label, hash, desktop, starts) => {
    window.location.hash = hash;
    if (desktop) {
      window.__BRIVAN_IPC__ = { key: 'k', invoke: async () => '', transformCallback: () => 0, unregisterCallback: () => undefined };
    }
    vi.resetModules();
    const { startDiagnostics } = await import('.');
    expect([startDiagnostics(), startDiagnostics()]).toEqual([starts, false]);
  });
});
