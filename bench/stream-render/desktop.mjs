// The chat page of the desktop app (the WebKitGTK window of brivan-demo, driven through
// WebKitWebDriver under Xvfb as the desktop tests drive it), each scenario BENCH_RUNS times (3):
// - stream: the same 60 KB answer streamed in; frames per second and long frames (over 20 ms, the
//   diagnostics harness's threshold; and over 50 ms) while it arrives and settles. WebKit has no
//   long-task timing, so long frames stand in for long tasks;
// - thread: a 1 000-message conversation opened from the chat page, as a click in the sidebar
//   does: time until its last message is painted.
// BENCH_ONLY=stream or BENCH_ONLY=thread runs one scenario. Run by desktop.sh.
import os from 'node:os';
import { launchApp, signedInDataHome, waitFor, removeDir } from '../../tests/desktop/lib.mjs';
import { DEMO, startServer } from '../../tests/e2e/lib.mjs';
import { longThreadServer } from './longThread.mjs';

const RUNS = Math.max(1, Number(process.env.BENCH_RUNS ?? 3));
const QUESTION = 'Give me the benchmark answer';
const ONLY = process.env.BENCH_ONLY ?? '';
const THREAD_MESSAGES = 1000;
const load = () => os.loadavg().map((v) => v.toFixed(2)).join(' ');

/** In the page: starts recording frame times. */
function record() {
  const m = { frames: [], recording: true, started: performance.now() };
  window.__benchDesktop = m;
  const tick = (t) => {
    if (!m.recording) return;
    m.frames.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

/** In the page: waits for the answer to end and the page to go quiet, then sums the frames up. */
function finish() {
  const m = window.__benchDesktop;
  return new Promise((resolve, reject) => {
    let sawStop = false;
    let endedAt = 0;
    const poll = setInterval(() => {
      const stop = document.querySelector('button[aria-label="Stop generating"]');
      if (stop) sawStop = true;
      const now = performance.now();
      if (sawStop && !stop && !endedAt) endedAt = now;
      // A second of frames after the end: the answer settling and the refetch that follows.
      if (endedAt && now - endedAt > 1000) {
        clearInterval(poll);
        m.recording = false;
        const { frames, started } = m;
        const gaps = frames.slice(1).map((x, i) => x - frames[i]);
        const sorted = [...gaps].sort((a, b) => a - b);
        const ms = frames[frames.length - 1] - started;
        const row = document.querySelectorAll('.thread__row')[1];
        resolve({
          seconds: ms / 1000,
          fps: frames.length / (ms / 1000),
          medianMs: sorted[Math.round(0.5 * (sorted.length - 1))] ?? 0,
          p95Ms: sorted[Math.round(0.95 * (sorted.length - 1))] ?? 0,
          worstMs: sorted[sorted.length - 1] ?? 0,
          over20: gaps.filter((g) => g > 20).length,
          over50: gaps.filter((g) => g > 50).length,
          over50Ms: gaps.filter((g) => g > 50).reduce((a, b) => a + b, 0),
          chars: row ? row.innerText.length : 0,
        });
      }
      if (now - m.started > 600_000) { clearInterval(poll); reject(new Error('the answer did not end')); }
    }, 100);
  });
}

/** In the page: opens a conversation and resolves with the time until its last message is painted. */
function openThread(id, lastId) {
  return new Promise((resolve) => {
    const started = performance.now();
    location.hash = `#/chat/${id}`;
    const check = () => {
      if (!document.querySelector(`[data-message-id="${lastId}"]`)) return requestAnimationFrame(check);
      requestAnimationFrame(() => resolve(performance.now() - started));
    };
    check();
  });
}

/** The app signed in as the analyst on the empty chat page, settled; `run(app)` then measures. */
async function inApp(server, run) {
  const dataHome = await signedInDataHome(server, DEMO.analyst);
  const app = await launchApp({ dataHome });
  try {
    await app.exec(() => { location.hash = '#/chat'; });
    await waitFor(() => app.exec(() => !!document.querySelector('textarea[aria-label="Message"]')), { timeoutMs: 60_000, what: 'the composer' });
    return await run(app);
  } finally {
    await app.quit();
    removeDir(dataHome);
  }
}

const opens = [];
if (ONLY !== 'stream') {
  process.env.VESK_STREAM_DELAY_MS = '0';
  const server = await longThreadServer([], THREAD_MESSAGES);
  try {
    for (let i = 0; i < RUNS; i++) {
      const { id, lastId } = server.thread;
      const ms = await inApp(server, async (app) => {
        // The sidebar and the first screen settle before the conversation is opened.
        await app.exec(() => new Promise((resolve) => setTimeout(resolve, 1000)));
        return app.exec(`() => (${openThread.toString()})(${JSON.stringify(id)}, ${JSON.stringify(lastId)})`);
      });
      opens.push(ms);
      console.log(`desktop thread run ${i + 1}: last message shown in ${ms.toFixed(0)} ms; load ${load()}`);
    }
  } finally {
    await server.stop();
  }
}

process.env.VESK_STREAM_DELAY_MS = process.env.BENCH_DELTA_MS ?? '16';
const server = ONLY !== 'thread' ? await startServer() : null;
const results = [];
try {
  for (let i = 0; server && i < RUNS; i++) {
    const r = await inApp(server, async (app) => {
      const box = await app.wd('POST', app.s('/element'), { using: 'css selector', value: 'textarea[aria-label="Message"]' });
      const id = box['element-6066-11e4-a52e-4f735466cecf'];
      await app.wd('POST', app.s(`/element/${id}/value`), { text: QUESTION });
      await app.exec(record);
      // "\uE007" is Enter.
      await app.wd('POST', app.s(`/element/${id}/value`), { text: '\uE007' });
      // The driver gives a script 30 s at most: the page keeps the result, and it is asked for until it is there.
      await app.exec(`() => { const m = window.__benchDesktop;
        (${finish.toString()})().then((r) => { m.result = r; }, (e) => { m.result = { error: String(e) }; }); }`);
      return waitFor(() => app.exec(() => window.__benchDesktop.result ?? null), { timeoutMs: 600_000, intervalMs: 1000, what: 'the answer' });
    });
    if (r.error) throw new Error(r.error);
    results.push(r);
    console.log(`desktop run ${i + 1}: ${r.fps.toFixed(1)} fps, median frame ${r.medianMs.toFixed(1)} ms, p95 ${r.p95Ms.toFixed(1)} ms, `
      + `worst ${r.worstMs.toFixed(0)} ms, ${r.over20} frames over 20 ms, ${r.over50} over 50 ms (${r.over50Ms.toFixed(0)} ms); load ${load()}`);
  }
} finally {
  await server?.stop();
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const row = (label, key, d, higherIsBetter = false) => {
  const xs = results.map((r) => r[key]);
  const worst = higherIsBetter ? Math.min(...xs) : Math.max(...xs);
  console.log(`  ${label.padEnd(24)} ${median(xs).toFixed(d).padStart(8)} ${worst.toFixed(d).padStart(8)}`);
};
if (results.length) {
  console.log(`\ndesktop (WebKitGTK under Xvfb): ${(results[0].chars / 1024).toFixed(1)} KB answer, ${results.length} runs; load average ${load()}`);
  console.log(`  ${''.padEnd(24)} ${'median'.padStart(8)} ${'worst'.padStart(8)}`);
  row('seconds', 'seconds', 1);
  row('frames per second', 'fps', 1, true);
  row('median frame (ms)', 'medianMs', 1);
  row('p95 frame (ms)', 'p95Ms', 1);
  row('worst frame (ms)', 'worstMs', 0);
  row('frames over 20 ms', 'over20', 0);
  row('frames over 50 ms', 'over50', 0);
  row('time in them (ms)', 'over50Ms', 0);
}
if (opens.length) {
  console.log(`\ndesktop thread: ${THREAD_MESSAGES} messages, ${opens.length} runs; load average ${load()}`);
  console.log(`  last message shown (ms): median ${median(opens).toFixed(0)}, worst ${Math.max(...opens).toFixed(0)}; target < 400 ms`);
}
