// Rendering cost of a large knowledge-base tree in the real base page. The base's folder and document
// lists are answered by the page's network layer with a generated tree (300 folders, three levels), so
// the figures measure the interface, not the server. Every folder starts expanded.
//
// BENCH_SIZES: document counts to measure, separated by spaces or commas (default "5000 20000 50000").
// BENCH_FOLDERS (300), BENCH_RUNS (3). BENCH_PROFILE=<dir> also writes a CPU profile of one toggle per
// size there, and one of the scroll, and prints the functions that took most of them.
import os from 'node:os';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { DEMO, launchBrowser, startServer } from '../../tests/e2e/lib.mjs';
import { signedInPage } from '../../tests/e2e/frame-helpers.mjs';

const SIZES = (process.env.BENCH_SIZES ?? process.env.BENCH_DOCUMENTS ?? '5000 20000 50000')
  .split(/[\s,]+/).filter(Boolean).map(Number);
const FOLDERS = Number(process.env.BENCH_FOLDERS ?? 300);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const PROFILE_DIR = process.env.BENCH_PROFILE;
const KB = 'kb-policies';
const ROW_HEIGHT = 28;

function generate(documents) {
  const folders = [];
  for (let i = 0; i < FOLDERS; i++) {
    // 20 top folders, each with 4 children, each of those with up to 2 grandchildren.
    const parent = i < 20 ? null : i < 100 ? `bf-${(i - 20) % 20}` : `bf-${20 + ((i - 100) % 80)}`;
    folders.push({ id: `bf-${i}`, parent_id: parent, name: `Folder ${i}`, document_count: 0, total_document_count: 0 });
  }
  const byFolder = new Map(folders.map((f) => [f.id, []]));
  byFolder.set('', []);
  const statuses = ['ready', 'ready', 'ready', 'error', 'skipped'];
  for (let i = 0; i < documents; i++) {
    const folder = i % 50 === 0 ? '' : `bf-${i % FOLDERS}`;
    byFolder.get(folder).push({
      id: `bd-${i}`, folder_id: folder || null, filename: `Report ${i}.pdf`, size_bytes: 1000 + i * 37,
      status: statuses[i % statuses.length], error: i % 5 === 3 ? 'Could not parse' : null, skip_reason: null,
    });
  }
  const byId = new Map(folders.map((f) => [f.id, f]));
  for (const f of folders) f.document_count = byFolder.get(f.id).length;
  for (const f of folders) {
    for (let at = f; at; at = at.parent_id ? byId.get(at.parent_id) : null) at.total_document_count += f.document_count;
  }
  return { folders, byFolder };
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function once(browser, server, data, documents, profileTo) {
  const ids = data.folders.map((f) => f.id);
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/chat');
  try {
    await page.route(`**/api/v1/kb/${KB}/folders`, (route) => route.fulfill({ json: { items: data.folders } }));
    await page.route(`**/api/v1/kb/${KB}/documents?*`, (route) => {
      const folder = new URL(route.request().url()).searchParams.get('folder_id') ?? '';
      route.fulfill({ json: { items: data.byFolder.get(folder) ?? [] } });
    });
    await page.evaluate(([key, ids]) => localStorage.setItem(key, JSON.stringify(ids)), [`brivan-tree.kb.${KB}`, ids]);
    await page.getByRole('link', { name: 'Knowledge' }).first().waitFor();

    // Main-thread CPU time, which a busy machine does not inflate the way it does wall-clock time.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const cpu = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value * 1000;
    const expectedRows = FOLDERS + documents;
    const start = Date.now();
    await page.evaluate((hash) => { location.hash = hash; }, `#/knowledge/${KB}`);
    // Drawn: every list has answered and the track is as tall as all the rows.
    await page.waitForFunction(([rows, height]) => {
      const track = document.querySelector('.tree__track');
      return track && parseFloat(track.style.height) === rows * height;
    }, [expectedRows, ROW_HEIGHT], { timeout: 300_000 });
    const drawMs = Date.now() - start;
    const domRows = await page.locator('.tree-row').count();

    if (profileTo) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await cdp.send('Profiler.start');
    }
    // A toggle near the top: from the click to the frame after React has committed.
    const cpuBeforeToggle = await cpu();
    const toggleMs = await page.evaluate(async () => {
      const row = document.querySelector('[role="treeitem"][aria-expanded="true"]');
      const t0 = performance.now();
      row.click();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const collapsed = performance.now() - t0;
      const t1 = performance.now();
      row.isConnected ? row.click() : document.querySelector('[role="treeitem"][aria-expanded="false"]').click();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return Math.max(collapsed, performance.now() - t1);
    });
    const toggleCpuMs = (await cpu() - cpuBeforeToggle) / 2;
    if (profileTo) {
      await writeFile(profileTo.toggle, JSON.stringify((await cdp.send('Profiler.stop')).profile));
      await cdp.send('Profiler.start');
    }

    // Scroll from top to bottom in 600 px steps, one step per frame; frame times while it runs.
    const cpuBeforeScroll = await cpu();
    const frames = await page.evaluate(async () => {
      const scroller = document.querySelector('.kb-page__body');
      const times = [];
      let last = performance.now();
      while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
        scroller.scrollTop += 600;
        await new Promise((r) => requestAnimationFrame(r));
        const now = performance.now();
        times.push(now - last);
        last = now;
      }
      return times;
    });
    const scrollCpuMs = (await cpu() - cpuBeforeScroll) / frames.length;
    if (profileTo) await writeFile(profileTo.scroll, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    return {
      drawMs, domRows, toggleMs, toggleCpuMs, scrollCpuMs, frameP50: pct(frames, 0.5), frameP95: pct(frames, 0.95), frames: frames.length,
    };
  } finally {
    await context.close();
  }
}

/** The functions with the most self time in a CPU profile, as "name (file:line) ms". */
function topFunctions(profile, count = 12) {
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const f = byNode.get(id).callFrame;
    const name = `${f.functionName || '(anonymous)'} (${path.basename(f.url || '')}:${f.lineNumber + 1})`;
    self.set(name, (self.get(name) ?? 0) + (deltas[i + 1] ?? 0) / 1000);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count);
}

const profileFiles = (documents) => ({
  toggle: path.join(PROFILE_DIR, `toggle-${documents}.cpuprofile`),
  scroll: path.join(PROFILE_DIR, `scroll-${documents}.cpuprofile`),
});

const fmt = (xs, digits = 1) => {
  const s = sorted(xs);
  return `${median(s).toFixed(digits)} (spread ${s[0].toFixed(digits)}–${s[s.length - 1].toFixed(digits)})`;
};

const server = await startServer();
const browser = await launchBrowser();
try {
  if (PROFILE_DIR) await mkdir(PROFILE_DIR, { recursive: true });
  console.log(`kb-tree: ${FOLDERS} folders, all expanded; median of ${RUNS} runs and their spread (min–max); cores ${os.cpus().length}`);
  for (const documents of SIZES) {
    const data = generate(documents);
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const profileTo = PROFILE_DIR && i === RUNS - 1 ? profileFiles(documents) : undefined;
      runs.push(await once(browser, server, data, documents, profileTo));
    }
    const all = (k) => runs.map((r) => r[k]);
    console.log(`${documents} documents (${FOLDERS + documents} rows); load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    console.log(`  open to fully drawn: ${fmt(all('drawMs'), 0)} ms (includes ${FOLDERS + 1} list answers)`);
    console.log(`  rows in the page: ${median(all('domRows'))}`);
    console.log(`  folder toggle to next frame: ${fmt(all('toggleMs'))} ms wall; ${fmt(all('toggleCpuMs'))} ms main-thread CPU per toggle`);
    console.log(`  scrolling ${median(all('frames'))} steps of 600 px: frame p50 ${fmt(all('frameP50'))} ms, p95 ${fmt(all('frameP95'))} ms wall; `
      + `${fmt(all('scrollCpuMs'))} ms main-thread CPU per step`);
    if (PROFILE_DIR) {
      const files = profileFiles(documents);
      for (const [what, file] of [['one collapse and expand', files.toggle], ['the scroll to the bottom', files.scroll]]) {
        const profile = JSON.parse(await readFile(file, 'utf8'));
        console.log(`  profile of ${what} (${file}), self time:`);
        for (const [name, ms] of topFunctions(profile)) console.log(`    ${ms.toFixed(1).padStart(7)} ms  ${name}`);
      }
    }
  }
} finally {
  await browser.close();
  await server.stop();
}
