// Rendering cost of a streamed answer in the real chat page: frames per second and main-thread
// long tasks while a 60 KB Markdown answer arrives at about 60 deltas per second, once with the
// three-zone split and once re-rendering the whole text as Markdown on every delta (a separate
// build of the interface, WHOLE_RENDER_ROOT, made by run.sh); then the time to show the last
// messages of a 1 000-message conversation.
import { apiLogin, DEMO, launchBrowser, openApp, startServer } from '../../tests/e2e/lib.mjs';

const WHOLE_RENDER_ROOT = process.env.WHOLE_RENDER_ROOT;

const DELTA_MS = Number(process.env.BENCH_DELTA_MS ?? 16);
const QUESTION = 'Give me the benchmark answer';
const SEED_TURNS = 20;
const THREAD_MESSAGES = 1000;

/** Installed before the page's own scripts: frame times, long tasks and a count of text deltas. */
function probe() {
  const m = { frames: [], longTasks: [], deltas: 0, firstDelta: 0, lastDelta: 0, commits: 0, recording: false };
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
    for (const e of list.getEntries()) if (m.recording) m.longTasks.push(e.duration);
  }).observe({ type: 'longtask' });
  const decode = TextDecoder.prototype.decode;
  TextDecoder.prototype.decode = function (...args) {
    const text = decode.apply(this, args);
    const n = text.split('event: text_delta').length - 1;
    if (n) {
      const now = performance.now();
      if (!m.deltas) m.firstDelta = now;
      m.deltas += n;
      m.lastDelta = now;
    }
    return text;
  };
}

const METRICS = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'];

async function mainThread(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(metrics.filter((x) => METRICS.includes(x.name)).map((x) => [x.name, x.value * 1000]));
}

function summarise(m, ms) {
  const gaps = m.frames.slice(1).map((t, i) => t - m.frames[i]);
  const slow = gaps.filter((g) => g > 1000 / 30).length;
  const longTotal = m.longTasks.reduce((a, b) => a + b, 0);
  return {
    seconds: ms / 1000,
    fps: m.frames.length / (ms / 1000),
    worstFrameMs: gaps.length ? Math.max(...gaps) : 0,
    slowFrames: slow,
    longTasks: m.longTasks.length,
    longTaskMs: longTotal,
    deltas: m.deltas,
    commits: m.commits,
    deltasPerSecond: m.deltas / Math.max(0.001, (m.lastDelta - m.firstDelta) / 1000),
  };
}

async function streamRun(browser, server) {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.addInitScript(probe);
    await page.reload();
    const box = page.getByRole('textbox', { name: 'Message' });
    await box.waitFor();
    await box.fill(QUESTION);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const before = await mainThread(cdp);
    await page.evaluate(() => { window.__bench.recording = true; window.__bench.started = performance.now(); });
    await box.press('Enter');
    await page.waitForFunction(() => window.__bench.deltas > 0, null, { timeout: 30_000 });
    await page.waitForFunction(
      () => document.querySelector('.thread__row') && !document.querySelector('button[aria-label="Stop generating"]'),
      null, { timeout: 600_000, polling: 500 },
    );
    const m = await page.evaluate(() => {
      const b = window.__bench;
      b.recording = false;
      return { ...b, ms: performance.now() - b.started };
    });
    const afterward = await mainThread(cdp);
    const busy = Object.fromEntries(METRICS.map((k) => [k, afterward[k] - before[k]]));
    const size = await page.locator('.thread__row').nth(1).evaluate((el) => el.innerText.length);
    return {
      ...summarise(m, m.ms),
      renderedChars: size,
      busyMs: busy.TaskDuration,
      scriptMs: busy.ScriptDuration,
      layoutMs: busy.LayoutDuration + busy.RecalcStyleDuration,
      msPerCommit: busy.TaskDuration / Math.max(1, m.commits),
      scriptPerCommit: busy.ScriptDuration / Math.max(1, m.commits),
    };
  } finally {
    await context.close();
  }
}

/**
 * A 1 000-message conversation. The stand-in refuses to grow a thread past its model's context
 * window (about 870 messages), so 20 real turns are asked for and their messages repeated, with
 * fresh ids, into the reply the page receives for that conversation.
 */
async function seedLongThread(server) {
  const token = await apiLogin(server, DEMO.analyst);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${server.api}/conversations`, { method: 'POST', headers, body: '{}' })).json();
  for (let i = 0; i < SEED_TURNS; i++) {
    const r = await fetch(`${server.api}/chat`, {
      method: 'POST', headers,
      body: JSON.stringify({ conversation_id: conv.id, content: `Question ${i + 1}: search the knowledge for the liquidity policy` }),
    });
    await r.text();
  }
  const full = await (await fetch(`${server.api}/conversations/${conv.id}`, { headers })).json();
  const real = full.messages.filter((m) => m.role !== 'tool');
  const messages = Array.from({ length: THREAD_MESSAGES }, (_, i) => ({ ...real[i % real.length], id: `bench-${i}` }));
  return { id: conv.id, body: JSON.stringify({ ...full, messages }), count: messages.length, lastId: messages.at(-1).id };
}

async function openLongThread(browser, server, thread) {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.addInitScript(probe);
    await page.route(`**/api/v1/conversations/${thread.id}`, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: thread.body }));
    await page.reload();
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
    // Navigate inside the loaded application, as a click in the sidebar does.
    const ms = await page.evaluate(async ({ id, lastId }) => {
      const started = performance.now();
      window.__bench.recording = true;
      location.hash = `#/chat/${id}`;
      await new Promise((resolve) => {
        const check = () => (document.querySelector(`[data-message-id="${lastId}"]`) ? resolve() : requestAnimationFrame(check));
        check();
      });
      // The frame in which it is painted.
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      return performance.now() - started;
    }, { id: thread.id, lastId: thread.lastId });
    await page.waitForTimeout(3000);
    const m = await page.evaluate(() => ({ ...window.__bench, drawn: document.querySelectorAll('.thread__row').length }));
    return { ms, drawnAfter3s: m.drawn, longTasks: m.longTasks.length, longTaskMs: m.longTasks.reduce((a, b) => a + b, 0) };
  } finally {
    await context.close();
  }
}

const fmt = (v, d = 1) => (typeof v === 'number' ? v.toFixed(d) : String(v));

process.env.VESK_STREAM_DELAY_MS = String(DELTA_MS);
const streamServer = await startServer();
const wholeServer = WHOLE_RENDER_ROOT ? await startServer(['--web-root', WHOLE_RENDER_ROOT]) : null;
const browser = await launchBrowser();
let split;
let unsplit;
try {
  split = await streamRun(browser, streamServer);
  unsplit = wholeServer ? await streamRun(browser, wholeServer) : null;
} finally {
  await streamServer.stop();
  await wholeServer?.stop();
}

process.env.VESK_STREAM_DELAY_MS = '0';
const threadServer = await startServer();
let open;
let thread;
try {
  thread = await seedLongThread(threadServer);
  open = await openLongThread(browser, threadServer, thread);
} finally {
  await browser.close();
  await threadServer.stop();
}

console.log(`load average at the end: ${(await import('node:os')).loadavg().map((v) => v.toFixed(1)).join(' ')} on ${(await import('node:os')).cpus().length} cores`);
console.log(`stream-render: ${fmt(split.renderedChars / 1024)} KB answer, ${split.deltas} deltas at ${fmt(split.deltasPerSecond)}/s`);
console.log('                         split     unsplit');
const row = (label, key, d = 1) =>
  console.log(`  ${label.padEnd(22)} ${fmt(split[key], d).padStart(8)}  ${(unsplit ? fmt(unsplit[key], d) : '—').padStart(10)}`);
row('stream seconds', 'seconds');
row('frames per second', 'fps');
row('worst frame (ms)', 'worstFrameMs', 0);
row('frames over 33 ms', 'slowFrames', 0);
row('long tasks', 'longTasks', 0);
row('long-task time (ms)', 'longTaskMs', 0);
row('updates drawn', 'commits', 0);
row('main thread busy (ms)', 'busyMs', 0);
row('  of which script (ms)', 'scriptMs', 0);
row('  style + layout (ms)', 'layoutMs', 0);
row('busy ms per update', 'msPerCommit', 2);
row('script ms per update', 'scriptPerCommit', 2);
if (unsplit) {
  console.log(`  ratio unsplit / split: script per update ${fmt(unsplit.scriptPerCommit / split.scriptPerCommit)}, `
    + `long-task time ${split.longTaskMs > 0 ? fmt(unsplit.longTaskMs / split.longTaskMs) : '∞ (split had none)'}`);
} else {
  console.log('  (no baseline: WHOLE_RENDER_ROOT not set)');
}
console.log(`  fps target >= 55 with the split: ${split.fps >= 55 ? 'met' : 'MISSED'}; long-task target < 300 ms: ${split.longTaskMs < 300 ? 'met' : 'MISSED'}`);
console.log(`open a ${thread.count}-message conversation: last message shown in ${fmt(open.ms, 0)} ms `
  + `(target < 500: ${open.ms < 500 ? 'met' : 'MISSED'}); ${open.drawnAfter3s} drawn after 3 s, `
  + `${open.longTasks} long tasks, ${fmt(open.longTaskMs, 0)} ms`);
