// Usage table answer times over 1 000 000 usage rows, and the overview page's redraw cost.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD_DIR, DEMO, apiLogin, launchBrowser, startServer } from '../../tests/e2e/lib.mjs';
import { signedInPage } from '../../tests/e2e/frame-helpers.mjs';

const ROWS = Number(process.env.BENCH_USAGE_ROWS ?? 1_000_000);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const here = path.dirname(fileURLToPath(import.meta.url));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A seeded database on disk, then the generated rows, then the server on it without seeding again.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-usage-'));
const db = path.join(dir, 'vesk.db');
const seeded = await startServer(['--db', db]);
await seeded.stop();
let started = performance.now();
execFileSync('python3', [path.join(here, 'fill.py'), db, String(ROWS)], { stdio: 'inherit' });
console.log(`usage: ${ROWS} rows written in ${((performance.now() - started) / 1000).toFixed(1)} s`);

const child = spawn(path.join(BUILD_DIR, 'server/vesk-demo'), ['--port', '0', '--db', db, '--web-root', path.join(BUILD_DIR, 'web')],
  { stdio: ['ignore', 'pipe', 'ignore'] });
const url = await new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', (d) => { out += d; const m = out.match(/listening on (http:\/\/\S+)/); if (m) resolve(m[1]); });
  child.on('exit', (code) => reject(new Error(`server exited ${code}`)));
});
const server = { url, api: `${url}/api/v1` };
try {
  const token = await apiLogin(server, DEMO.admin);
  const to = new Date().toISOString().slice(0, 10);
  const from = new Date(Date.now() - 29 * 86400000).toISOString().slice(0, 10);
  for (const group of ['department', 'user', 'model', 'day']) {
    const times = [];
    let rows = 0;
    for (let i = 0; i < RUNS; i++) {
      started = performance.now();
      const r = await fetch(`${server.api}/admin/usage?from=${from}&to=${to}&group_by=${group}`, { headers: { Authorization: `Bearer ${token}` } });
      const body = await r.json();
      times.push(performance.now() - started);
      rows = body.rows.length;
    }
    console.log(`usage: 30 days by ${group}: median ${median(times).toFixed(1)} ms of ${RUNS} (${rows} rows; ${times.map((t) => t.toFixed(0)).join(', ')} ms)`);
  }

  // The overview page redraws every 5 s: watch its long tasks over four refreshes.
  const browser = await launchBrowser();
  try {
    const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/overview');
    await page.getByText('Active users 24h').waitFor({ timeout: 60_000 });
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push(e.duration); })
        .observe({ type: 'longtask' });
    });
    const answers = [];
    page.on('response', (r) => { if (r.url().endsWith('/admin/metrics/overview')) answers.push(r); });
    while (answers.length < 4) await page.waitForEvent('response', { predicate: (r) => r.url().endsWith('/admin/metrics/overview'), timeout: 30_000 });
    const longTasks = await page.evaluate(() => window.__longTasks);
    console.log(`usage: overview over ${answers.length} refreshes: ${longTasks.length} long tasks, longest ${longTasks.length ? Math.max(...longTasks).toFixed(0) : 0} ms`);
    await context.close();
  } finally {
    await browser.close();
  }
  console.log(`usage: load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  child.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
}
