// Rendering cost of the chat page in headless Chromium, each scenario run BENCH_RUNS times (3)
// and summarised by its median and worst run, with the load average beside every run:
// - stream: a 60 KB Markdown answer arrives at about 60 deltas per second; frames per second,
//   worst frame, main-thread long tasks (each placed at the answer's start, during it or at its
//   end) and script per update;
// - thread: a 1 000-message conversation opens (time until its last message is painted), then is
//   scrolled back to its first message at BENCH_SCROLL_PX per frame; frames and long tasks. The
//   opening is timed again in a page Playwright does not drive (bareChromium.mjs), whose network
//   inspector does not copy the conversation's answer on the main thread as it arrives.
// The longest task of each scenario is profiled (Chrome tracing with the sampling profiler) and
// its script is named by source file and function through the build's source maps.
// BENCH_BASELINE=1 adds the stream of a build that parses the whole answer on every delta;
// BENCH_HOG=1 keeps one core busy with a CPU hog for the whole run; BENCH_TRACE=0 measures
// without tracing (the profile costs the page a few per cent). With tracing, BENCH_START_TASKS=1
// lists every task of the answer's start with its profile, BENCH_SELF_TIMES=1 prints the main
// thread's self time by trace event, and BENCH_LONG_TASKS=N profiles the N longest tasks from the
// send or the opening on.
import os from 'node:os';
import { spawn } from 'node:child_process';
import { openBarePage } from './bareChromium.mjs';
import { longThreadServer } from './longThread.mjs';
import { apiLogin, DEMO, launchBrowser, openApp, startServer } from '../../tests/e2e/lib.mjs';
import { formatProfile, longTasks, markTime, pageThread, SourceMaps, startTrace, stopTrace, taskProfile, threadBreakdown } from './trace.mjs';

const WEB_ROOT = process.env.BENCH_WEB_ROOT;
const WHOLE_RENDER_ROOT = process.env.BENCH_BASELINE === '1' ? process.env.WHOLE_RENDER_ROOT : undefined;
const RUNS = Math.max(1, Number(process.env.BENCH_RUNS ?? 3));
// BENCH_ONLY=stream or BENCH_ONLY=thread runs one scenario.
const ONLY = process.env.BENCH_ONLY ?? '';
const TRACE = process.env.BENCH_TRACE !== '0';
const HOG = process.env.BENCH_HOG === '1';
const DELTA_MS = Number(process.env.BENCH_DELTA_MS ?? 16);
const SCROLL_PX = Number(process.env.BENCH_SCROLL_PX ?? 160);
const QUESTION = 'Give me the benchmark answer';
// BENCH_THREAD_SIZES=1000,4000,10000 opens and scrolls back a thread of each size (1 000 by default).
const THREAD_SIZES = (process.env.BENCH_THREAD_SIZES ?? '1000').split(',').map(Number).filter((n) => n > 0);

/** Installed before the page's own scripts: frame times, long tasks, text deltas and phase marks. */
function probe() {
  const m = { frames: [], longTasks: [], deltas: 0, firstDelta: 0, lastDelta: 0, endAt: 0, commits: 0, recording: false };
  window.__bench = m;
  // Each React commit that touches the page reaches one observer callback.
  new MutationObserver(() => { if (m.recording) m.commits += 1; })
    .observe(document, { subtree: true, childList: true, characterData: true });
  const tick = (t) => {
    if (m.recording) m.frames.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (m.recording) m.longTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask' });
  const decode = TextDecoder.prototype.decode;
  // Only the answer stream's decoder is read: a whole response decoded at once (a long thread's
  // 2 MB) is not searched for events the bench would then pay for.
  const streaming = new WeakSet();
  TextDecoder.prototype.decode = function (...args) {
    const text = decode.apply(this, args);
    if (args[1]?.stream) streaming.add(this);
    if (!streaming.has(this)) return text;
    const n = text.split('event: text_delta').length - 1;
    const now = performance.now();
    if (n) {
      if (!m.deltas) { m.firstDelta = now; performance.mark('bench:first-delta'); }
      m.deltas += n;
      m.lastDelta = now;
    }
    if (!m.endAt && text.includes('event: message_end')) { m.endAt = now; performance.mark('bench:end'); }
    return text;
  };
}

/** Resolves in the page once the main thread has had idle time in five frames running. */
function settled() {
  return new Promise((resolve) => {
    let quiet = 0;
    // The frame counter keeps a frame requested, so an idle period lasts at most the rest of a frame.
    const check = (deadline) => {
      quiet = deadline.timeRemaining() >= 8 ? quiet + 1 : 0;
      if (quiet >= 5) resolve();
      else requestIdleCallback(check);
    };
    setTimeout(() => requestIdleCallback(check), 300);
  });
}

const METRICS = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'];

async function mainThread(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(metrics.filter((x) => METRICS.includes(x.name)).map((x) => [x.name, x.value * 1000]));
}

function frameFigures(frames, ms) {
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  return {
    fps: frames.length / (ms / 1000),
    worstFrameMs: gaps.length ? Math.max(...gaps) : 0,
    slowFrames: gaps.filter((g) => g > 1000 / 30).length,
  };
}

function taskFigures(tasks) {
  return {
    longTasks: tasks.length,
    longTaskMs: tasks.reduce((a, t) => a + t.ms, 0),
    longestTaskMs: tasks.reduce((a, t) => Math.max(a, t.ms), 0),
  };
}

/** The frames over 100 ms, longest first: how long and where (ms after the send; start, during or end). */
function slowFrames(frames, sent, firstDelta, endAt) {
  const out = [];
  for (let i = 1; i < frames.length; i++) {
    const gap = frames[i] - frames[i - 1];
    if (gap <= 100) continue;
    const at = frames[i];
    const phase = at <= firstDelta + 50 ? 'start' : at <= endAt ? 'during' : 'end';
    out.push({ ms: Math.round(gap), at: Math.round(at - sent), phase });
  }
  return out.sort((a, b) => b.ms - a.ms).slice(0, 5);
}

/** Long tasks by phase: [name, [from, to)] in page time, first match wins; a task counts where it ends. */
function byPhase(tasks, phases) {
  const out = Object.fromEntries(phases.map(([name]) => [name, []]));
  for (const t of tasks) {
    const end = t.start + t.ms;
    const hit = phases.find(([, from, to]) => end > from && end <= to) ?? phases[phases.length - 1];
    out[hit[0]].push(Math.round(t.ms));
  }
  return out;
}

const load = () => os.loadavg().map((v) => v.toFixed(2)).join(' ');

/** Profiles the longest main-thread task of a finished trace. */
async function worstTask(cdp, maps) {
  const events = await stopTrace(cdp);
  const thread = pageThread(events, 'bench:');
  if (!thread) return null;
  const [task] = longTasks(events, thread);
  const from = markTime(events, thread, 'bench:send') ?? markTime(events, thread, 'bench:open') ?? 0;
  const breakdown = threadBreakdown(events, thread, from, Infinity);
  if (process.env.BENCH_START_TASKS === '1') {
    const first = markTime(events, thread, 'bench:first-delta') ?? from;
    const tasks = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && e.name === 'RunTask' && e.ts >= from && e.ts < first + 300000 && e.dur > 6000);
    for (const t of tasks) {
      const p = await taskProfile(events, thread, t, maps);
      console.log(`@${((t.ts - from) / 1000).toFixed(0)} ${(t.dur / 1000).toFixed(0)} ms ${JSON.stringify(Object.fromEntries(Object.entries(p.kinds).map(([k, v]) => [k, Math.round(v)])))}`);
      if (t.dur > 15000) console.log(formatProfile(p, '      '));
    }
    console.log(`first delta @${((first - from) / 1000).toFixed(0)}`);
  }
  // BENCH_LONG_TASKS=N lists the N longest tasks from the send or the opening on, by kind.
  const listed = Number(process.env.BENCH_LONG_TASKS ?? 0);
  if (listed > 0) {
    for (const t of longTasks(events, thread).filter((e) => e.ts >= from).slice(0, listed)) {
      const p = await taskProfile(events, thread, t, maps);
      console.log(`  task @${((t.ts - from) / 1000).toFixed(0)} ms, ${(t.dur / 1000).toFixed(0)} ms:`);
      console.log(formatProfile(p, '      '));
    }
  }
  const profile = task ? await taskProfile(events, thread, task, maps) : null;
  return { ...(profile ?? {}), breakdown };
}

async function streamRun(browser, server, maps) {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.addInitScript(probe);
    await page.reload();
    const box = page.getByRole('textbox', { name: 'Message' });
    await box.waitFor();
    await box.fill(QUESTION);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    if (TRACE) await startTrace(cdp);
    const before = await mainThread(cdp);
    await page.evaluate(() => {
      window.__bench.recording = true;
      window.__bench.started = performance.now();
      performance.mark('bench:send');
    });
    await box.press('Enter');
    await page.waitForFunction(() => window.__bench.deltas > 0, null, { timeout: 30_000 });
    await page.waitForFunction(
      () => document.querySelector('.thread__row') && !document.querySelector('button[aria-label="Stop generating"]'),
      null, { timeout: 600_000, polling: 500 },
    );
    // The end of an answer brings the refetch of the conversation and its list: wait until that is drawn.
    await page.evaluate(settled);
    const m = await page.evaluate(() => {
      const b = window.__bench;
      b.recording = false;
      return { ...b, ms: performance.now() - b.started };
    });
    const afterward = await mainThread(cdp);
    const profile = TRACE ? await worstTask(cdp, maps) : null;
    const busy = Object.fromEntries(METRICS.map((k) => [k, afterward[k] - before[k]]));
    const size = await page.locator('.thread__row').nth(1).evaluate((el) => el.textContent.length);
    return {
      seconds: m.ms / 1000,
      ...frameFigures(m.frames, m.ms),
      slowFrameAt: slowFrames(m.frames, m.started, m.firstDelta, m.endAt),
      ...taskFigures(m.longTasks),
      phases: byPhase(m.longTasks, [['start', -Infinity, m.firstDelta + 50], ['during', m.firstDelta + 50, m.endAt], ['end', m.endAt, Infinity]]),
      deltas: m.deltas,
      deltasPerSecond: m.deltas / Math.max(0.001, (m.lastDelta - m.firstDelta) / 1000),
      commits: m.commits,
      renderedChars: size,
      busyMs: busy.TaskDuration,
      scriptMs: busy.ScriptDuration,
      layoutMs: busy.LayoutDuration + busy.RecalcStyleDuration,
      scriptPerCommit: busy.ScriptDuration / Math.max(1, m.commits),
      profile,
    };
  } finally {
    await context.close();
  }
}

/**
 * In the page: what the reader does before opening a conversation. The chat screen has been on
 * screen for a moment: its idle-time work (the first-message warm-up, the other screens' scripts
 * loaded ahead) is done, as it is long before anyone reaches for the sidebar.
 */
async function readerArrives() {
  await new Promise((resolve) => setTimeout(resolve, 1500));
}

/** In the page: opens the thread by its address and resolves once its last message is painted. */
async function openThread({ id, lastId }) {
  const b = window.__bench;
  performance.mark('bench:open');
  const started = performance.now();
  b.recording = true;
  location.hash = `#/chat/${id}`;
  await new Promise((resolve) => {
    const check = () => (document.querySelector(`[data-message-id="${lastId}"]`) ? resolve() : requestAnimationFrame(check));
    check();
  });
  // The frame in which it is painted.
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const shown = performance.now();
  performance.mark('bench:shown');
  return { started, shown };
}

/** The same opening in a page without the Network domain (bareChromium.mjs): ms until shown. */
async function bareThreadOpen(server, thread) {
  const token = await apiLogin(server, DEMO.analyst);
  const user = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
  const page = await openBarePage(`${server.url}/api/v1/health`);
  try {
    await page.evaluate(([url, t, u]) => {
      localStorage.setItem('brivan-session', JSON.stringify({ state: { url, token: t, user: u, mustChangePassword: false }, version: 0 }));
    }, [server.url, token, user]);
    await page.addInitScript(probe);
    await page.goto(`${server.url}/#/chat`);
    await page.evaluate(() => new Promise((resolve) => {
      const check = () => (document.querySelector('textarea[aria-label="Message"]') ? resolve() : setTimeout(check, 50));
      check();
    }));
    await page.evaluate(readerArrives);
    await page.evaluate(settled);
    const open = await page.evaluate(openThread, { id: thread.id, lastId: thread.lastId });
    return open.shown - open.started;
  } finally {
    await page.close();
  }
}

async function threadRun(browser, server, thread, maps) {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.addInitScript(probe);
    await page.reload();
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
    await page.evaluate(readerArrives);
    await page.evaluate(settled);
    const cdp = await context.newCDPSession(page);
    if (TRACE) await startTrace(cdp);
    // Navigate inside the loaded application, as a click in the sidebar does.
    const open = await page.evaluate(openThread, { id: thread.id, lastId: thread.lastId });

    // Straight back up to the first message, as a reader looking for something said earlier.
    const scroll = await page.evaluate(async ({ firstId, step }) => {
      const b = window.__bench;
      const el = document.querySelector('.chat-scroll');
      const from = b.frames.length;
      const started = performance.now();
      const limit = started + 180_000;
      await new Promise((resolve) => {
        const stepUp = () => {
          if ((el.scrollTop <= 0 && document.querySelector(`[data-message-id="${firstId}"]`)) || performance.now() > limit) return resolve();
          // A wheel turn, as the reader's own scrolling: the page lets go of the newest message only
          // for scrolling that comes from the reader, not for a script moving the position.
          el.dispatchEvent(new WheelEvent('wheel', { deltaY: -step, bubbles: true }));
          el.scrollTop = Math.max(0, el.scrollTop - step);
          requestAnimationFrame(stepUp);
        };
        requestAnimationFrame(stepUp);
      });
      const ms = performance.now() - started;
      b.recording = false;
      return { ms, frames: b.frames.slice(from), height: el.scrollHeight, reachedTop: el.scrollTop <= 0, drawn: document.querySelectorAll('.thread__row').length };
    }, { firstId: thread.firstId, step: SCROLL_PX });
    const tasks = await page.evaluate(() => window.__bench.longTasks);
    const profile = TRACE ? await worstTask(cdp, maps) : null;
    const openMs = open.shown - open.started;
    const scrollTasks = tasks.filter((t) => t.start + t.ms > open.shown);
    return {
      openMs,
      openLongTaskMs: taskFigures(tasks.filter((t) => t.start + t.ms <= open.shown)).longTaskMs,
      scrollSeconds: scroll.ms / 1000,
      scrollFps: frameFigures(scroll.frames, scroll.ms).fps,
      scrollWorstFrameMs: frameFigures(scroll.frames, scroll.ms).worstFrameMs,
      ...taskFigures(scrollTasks),
      over100: scrollTasks.filter((t) => t.ms > 100).length,
      phases: byPhase(tasks, [['open', -Infinity, open.shown], ['scroll-back', open.shown, Infinity]]),
      height: scroll.height,
      drawn: scroll.drawn,
      reachedTop: scroll.reachedTop,
      profile,
    };
  } finally {
    await context.close();
  }
}

// ---- summary ---------------------------------------------------------------------------------

const fmt = (v, d = 1) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(d) : '—');
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};

/** Median and worst of a figure over the runs; `higherIsBetter` picks which end is worst. */
function stat(runs, key, higherIsBetter = false) {
  const xs = runs.map((r) => r[key]);
  return { median: median(xs), worst: higherIsBetter ? Math.min(...xs) : Math.max(...xs) };
}

function table(title, runs, rows) {
  console.log(`\n${title}: ${runs.length} runs`);
  console.log(`  ${''.padEnd(26)} ${'median'.padStart(9)} ${'worst'.padStart(9)}   runs`);
  for (const [label, key, d = 0, better = false] of rows) {
    const s = stat(runs, key, better);
    console.log(`  ${label.padEnd(26)} ${fmt(s.median, d).padStart(9)} ${fmt(s.worst, d).padStart(9)}   ${runs.map((r) => fmt(r[key], d)).join(' / ')}`);
  }
}

function phases(runs) {
  runs.forEach((r, i) => {
    const parts = Object.entries(r.phases).map(([name, ms]) => {
      if (!ms.length) return `${name} none`;
      const longest = [...ms].sort((a, b) => b - a).slice(0, 8);
      return `${name} ${ms.length}, ${ms.reduce((a, b) => a + b, 0)} ms (${longest.join(', ')}${ms.length > 8 ? ', …' : ''} ms)`;
    });
    console.log(`  run ${i + 1} long tasks: ${parts.join('; ')}`);
    if (r.slowFrameAt?.length) console.log(`  run ${i + 1} frames over 100 ms: ${r.slowFrameAt.map((f) => `${f.ms} ms at ${f.at} ms (${f.phase})`).join(', ')}`);
  });
}

function worstProfile(runs, what) {
  if (!TRACE) return;
  runs.forEach((r, i) => {
    const b = r.profile?.breakdown;
    if (b) console.log(`  run ${i + 1} main thread (ms, from the trace): ${['tasks', 'script', 'style', 'layout', 'paint', 'gc', 'other'].map((k) => `${k} ${fmt(b[k] ?? 0, 0)}`).join(', ')}`);
  });
  const profiled = runs.map((r, i) => ({ p: r.profile, i })).filter((x) => x.p?.ms);
  if (!profiled.length) return console.log(`  no main-thread task of 50 ms or more in the ${what} traces`);
  const { p, i } = profiled.sort((a, b) => b.p.ms - a.p.ms)[0];
  console.log(`  longest main-thread task of the ${what} runs (run ${i + 1}, from the trace):`);
  console.log(formatProfile(p));
}

const verdict = (ok) => (ok ? 'met' : 'MISSED');

// ---- run -------------------------------------------------------------------------------------

let hog = null;
if (HOG) {
  hog = spawn('stress-ng', ['--cpu', '1', '--timeout', '1800s', '--quiet'], { stdio: 'ignore' });
  hog.on('error', (e) => { console.log(`stream-render: no CPU hog (${e.message})`); hog = null; });
}
const stopHog = () => { if (hog) { hog.kill('SIGTERM'); hog = null; } };
process.on('exit', stopHog);

console.log(`stream-render on ${os.cpus().length} cores, ${HOG ? 'one core kept busy by a CPU hog' : 'no hog of its own'}; `
  + `load average at the start ${load()}${TRACE ? '' : '; tracing off'}`);

const maps = new SourceMaps();
const streamServerArgs = WEB_ROOT ? ['--web-root', WEB_ROOT] : [];
process.env.VESK_STREAM_DELAY_MS = String(DELTA_MS);
const streamServer = await startServer(streamServerArgs);
const wholeServer = WHOLE_RENDER_ROOT ? await startServer(['--web-root', WHOLE_RENDER_ROOT]) : null;
const browser = await launchBrowser();
const split = [];
const unsplit = [];
try {
  for (let i = 0; ONLY !== 'thread' && i < RUNS; i++) {
    const r = await streamRun(browser, streamServer, maps);
    split.push(r);
    console.log(`stream run ${i + 1}: ${fmt(r.fps)} fps, ${r.longTasks} long tasks ${fmt(r.longTaskMs, 0)} ms, worst frame ${fmt(r.worstFrameMs, 0)} ms; load ${load()}`);
  }
  for (let i = 0; wholeServer && ONLY !== 'thread' && i < RUNS; i++) {
    const r = await streamRun(browser, wholeServer, maps);
    unsplit.push(r);
    console.log(`baseline run ${i + 1}: ${fmt(r.fps)} fps, ${r.longTasks} long tasks ${fmt(r.longTaskMs, 0)} ms; load ${load()}`);
  }
} finally {
  await streamServer.stop();
  await wholeServer?.stop();
}

process.env.VESK_STREAM_DELAY_MS = '0';
const threadsBySize = [];
try {
  for (const size of ONLY !== 'stream' ? THREAD_SIZES : []) {
    const threadServer = await longThreadServer(streamServerArgs, size);
    const { thread } = threadServer;
    const threads = [];
    try {
      for (let i = 0; i < RUNS; i++) {
        const r = await threadRun(browser, threadServer, thread, maps);
        r.bareOpenMs = await bareThreadOpen(threadServer, thread);
        threads.push(r);
        console.log(`thread of ${size}, run ${i + 1}: shown in ${fmt(r.openMs, 0)} ms (${fmt(r.bareOpenMs, 0)} ms without the network inspector), scroll-back ${fmt(r.scrollFps)} fps, ${r.longTasks} long tasks `
          + `(longest ${fmt(r.longestTaskMs, 0)} ms)${r.reachedTop ? '' : ', DID NOT REACH THE FIRST MESSAGE'}; load ${load()}`);
      }
    } finally {
      await threadServer.stop();
    }
    threadsBySize.push({ thread, threads });
  }
} finally {
  await browser.close();
  stopHog();
}

console.log(`\nload average at the end ${load()}`);
if (split.length) {
  const s0 = split[0];
  table(`stream: ${fmt(s0.renderedChars / 1024)} KB answer, ${s0.deltas} deltas at ${fmt(s0.deltasPerSecond)}/s`, split, [
    ['stream seconds', 'seconds', 1],
    ['frames per second', 'fps', 1, true],
    ['worst frame (ms)', 'worstFrameMs'],
    ['frames over 33 ms', 'slowFrames'],
    ['long tasks', 'longTasks'],
    ['long-task time (ms)', 'longTaskMs'],
    ['longest task (ms)', 'longestTaskMs'],
    ['updates drawn', 'commits'],
    ['main thread busy (ms)', 'busyMs'],
    ['  of which script (ms)', 'scriptMs'],
    ['  style + layout (ms)', 'layoutMs'],
    ['script ms per update', 'scriptPerCommit', 2],
  ]);
  phases(split);
  worstProfile(split, 'stream');
  if (unsplit.length) {
    table('baseline (whole answer parsed on every delta)', unsplit, [
      ['frames per second', 'fps', 1, true],
      ['long-task time (ms)', 'longTaskMs'],
      ['script ms per update', 'scriptPerCommit', 2],
    ]);
    console.log(`  script per update, baseline / split: ${fmt(stat(unsplit, 'scriptPerCommit').median / stat(split, 'scriptPerCommit').median)}`);
}
}
for (const { thread, threads } of threadsBySize) {
  table(`thread: ${thread.count} messages, ${fmt(threads[0].height / 1000, 0)}k px tall, scrolled back at ${SCROLL_PX} px per frame`, threads, [
    ['last message shown (ms)', 'openMs'],
    ['  without the network inspector', 'bareOpenMs'],
    ['long-task time to show (ms)', 'openLongTaskMs'],
    ['scroll-back seconds', 'scrollSeconds', 1],
    ['scroll-back fps', 'scrollFps', 1, true],
    ['scroll-back worst frame (ms)', 'scrollWorstFrameMs'],
    ['scroll-back long tasks', 'longTasks'],
    ['scroll-back long-task ms', 'longTaskMs'],
    ['longest task (ms)', 'longestTaskMs'],
    ['tasks over 100 ms', 'over100'],
  ]);
  phases(threads);
  worstProfile(threads, 'thread');
}
console.log('\ntargets, on the median:');
const fps = split.length ? stat(split, 'fps', true).median : NaN;
const longMs = split.length ? stat(split, 'longTaskMs').median : NaN;
if (!split.length) {
  // stream not run
} else if (HOG) {
  console.log(`  stream with one core busy: fps >= 50 ${verdict(fps >= 50)}, long-task time < 500 ms ${verdict(longMs < 500)}`);
} else {
  console.log(`  stream: fps >= 58 ${verdict(fps >= 58)}, long-task time < 200 ms ${verdict(longMs < 200)}, `
    + `worst frame < 100 ms ${verdict(stat(split, 'worstFrameMs').median < 100)}`);
}
for (const { thread, threads } of threadsBySize) {
  console.log(`  thread of ${thread.count}: shown ${fmt(stat(threads, 'bareOpenMs').median, 0)} ms (under Playwright's network inspector `
    + `${fmt(stat(threads, 'openMs').median, 0)} ms), scroll-back fps >= 58 ${verdict(stat(threads, 'scrollFps', true).median >= 58)}, `
    + `no task over 50 ms ${verdict(stat(threads, 'longestTaskMs').median <= 50)}`);
}
