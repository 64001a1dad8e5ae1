// Rendering cost of a large knowledge-base tree in the real base page. The base's folder and document
// lists are answered by the page's network layer with a generated tree (300 folders, 5 000 documents,
// three levels), so the figures measure the interface, not the server. Every folder starts expanded.
import os from 'node:os';
import { DEMO, launchBrowser, startServer } from '../../tests/e2e/lib.mjs';
import { signedInPage } from '../../tests/e2e/frame-helpers.mjs';

const FOLDERS = Number(process.env.BENCH_FOLDERS ?? 300);
const DOCUMENTS = Number(process.env.BENCH_DOCUMENTS ?? 5000);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const KB = 'kb-policies';

function generate() {
  const folders = [];
  for (let i = 0; i < FOLDERS; i++) {
    // 20 top folders, each with 4 children, each of those with up to 2 grandchildren.
    const parent = i < 20 ? null : i < 100 ? `bf-${(i - 20) % 20}` : `bf-${20 + ((i - 100) % 80)}`;
    folders.push({ id: `bf-${i}`, parent_id: parent, name: `Folder ${i}`, document_count: 0, total_document_count: 0 });
  }
  const byFolder = new Map(folders.map((f) => [f.id, []]));
  byFolder.set('', []);
  const statuses = ['ready', 'ready', 'ready', 'error', 'skipped'];
  for (let i = 0; i < DOCUMENTS; i++) {
    const folder = i % 50 === 0 ? '' : `bf-${i % FOLDERS}`;
    byFolder.get(folder).push({
      id: `bd-${i}`, folder_id: folder || null, filename: `Report ${i}.pdf`, size_bytes: 1000 + i * 37,
      status: statuses[i % statuses.length], error: i % 5 === 3 ? 'Could not parse' : null, skip_reason: null,
    });
  }
  for (const f of folders) f.document_count = byFolder.get(f.id).length;
  const parentOf = new Map(folders.map((f) => [f.id, f.parent_id]));
  for (const f of folders) {
    for (let at = f.id; at; at = parentOf.get(at)) folders.find((x) => x.id === at).total_document_count += f.document_count;
  }
  return { folders, byFolder };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function once(browser, server, data) {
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
    const expectedRows = FOLDERS + DOCUMENTS;
    const start = Date.now();
    await page.evaluate((hash) => { location.hash = hash; }, `#/knowledge/${KB}`);
    // Drawn: every list has answered and the track is as tall as all the rows.
    await page.waitForFunction((rows) => {
      const track = document.querySelector('.tree__track');
      return track && parseFloat(track.style.height) === rows * 28;
    }, expectedRows, { timeout: 120_000 });
    const drawMs = Date.now() - start;
    const domRows = await page.locator('.tree-row').count();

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
    return {
      drawMs, domRows, toggleMs, toggleCpuMs, scrollCpuMs, frameP50: pct(frames, 0.5), frameP95: pct(frames, 0.95), frames: frames.length,
    };
  } finally {
    await context.close();
  }
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const data = generate();
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await once(browser, server, data));
  const pick = (k) => median(runs.map((r) => r[k]));
  console.log(`kb-tree: ${FOLDERS} folders, ${DOCUMENTS} documents, all expanded (${FOLDERS + DOCUMENTS} rows); median of ${RUNS} runs; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(`  open to fully drawn: ${pick('drawMs')} ms (includes ${FOLDERS + 1} list answers)`);
  console.log(`  rows in the page: ${pick('domRows')}`);
  console.log(`  folder toggle to next frame: ${pick('toggleMs').toFixed(1)} ms wall, ${pick('toggleCpuMs').toFixed(1)} ms main-thread CPU per toggle`);
  console.log(`  scrolling ${pick('frames')} steps of 600 px: frame p50 ${pick('frameP50').toFixed(1)} ms, p95 ${pick('frameP95').toFixed(1)} ms wall; `
    + `${pick('scrollCpuMs').toFixed(1)} ms main-thread CPU per step`);
} finally {
  await browser.close();
  await server.stop();
}
