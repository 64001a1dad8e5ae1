// The usage page at growing numbers of usage rows: answer times of the usage table through the API (30 days
// grouped four ways), the main thread's longest task after the table's answer reaches the usage page, and
// the overview page's redraw cost. Sizes: BENCH_USAGE_SIZES (comma-separated; BENCH_USAGE_ROWS for one size).
import os from 'node:os';
import { DEMO, apiLogin, launchBrowser } from '../../tests/e2e/lib.mjs';
import { serverWith } from './filled.mjs';
import { signedInPage } from '../../tests/e2e/frame-helpers.mjs';
import { traceUsageVisit } from './trace.mjs';

const SIZES = (process.env.BENCH_USAGE_SIZES ?? process.env.BENCH_USAGE_ROWS ?? '10000,100000,1000000')
  .split(',').map((s) => Number(s.trim())).filter((n) => n > 0);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');

async function apiTimes(server, rows) {
  const token = await apiLogin(server, DEMO.admin);
  const to = new Date().toISOString().slice(0, 10);
  const from = new Date(Date.now() - 29 * 86400000).toISOString().slice(0, 10);
  for (const group of ['department', 'user', 'model', 'day']) {
    const times = [];
    let count = 0;
    for (let i = 0; i < RUNS; i++) {
      const started = performance.now();
      const r = await fetch(`${server.api}/admin/usage?from=${from}&to=${to}&group_by=${group}`, { headers: { Authorization: `Bearer ${token}` } });
      const body = await r.json();
      times.push(performance.now() - started);
      count = body.rows.length;
    }
    console.log(`usage ${rows}: API 30 days by ${group}: median ${median(times).toFixed(1)} ms, spread ${spread(times)} ms of ${RUNS} (${count} rows)`);
  }
}

/**
 * One visit of the usage page grouped by user (the longest table): from the console's setup page, so the
 * answer arrives in a running app, as an administrator's click brings it. The longest main-thread task
 * that starts after the answer has arrived, how many of those take over 50 ms, and the table's size.
 */
async function pageVisit(browser, server) {
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/setup');
  try {
    await page.locator('#admin-page-title').waitFor();
    const { tasks } = await traceUsageVisit(page);
    return {
      longest: (tasks[0]?.dur ?? 0) / 1000,
      over50: tasks.filter((t) => t.dur > 50_000).length,
      ...await page.evaluate(() => ({
        rows: document.querySelectorAll('.admin-usage-table tbody tr:not([aria-hidden])').length,
        tableRows: Number(document.querySelector('.admin-usage-table table').getAttribute('aria-rowcount')
          ?? document.querySelectorAll('.admin-usage-table tr').length),
      })),
    };
  } finally {
    await context.close();
  }
}

async function pageTimes(browser, server, rows) {
  const visits = [];
  for (let i = 0; i < RUNS; i++) visits.push(await pageVisit(browser, server));
  const longest = visits.map((v) => v.longest);
  console.log(`usage ${rows}: page by user: longest task after the answer median ${median(longest).toFixed(1)} ms, spread ${spread(longest)} ms `
    + `of ${RUNS}; tasks over 50 ms ${visits.map((v) => v.over50).join(', ')}; table of ${visits[0].tableRows} rows, ${visits[0].rows} drawn`);
}

// The overview page redraws every 5 s: watch its long tasks over four refreshes.
async function overviewTimes(browser, server, rows) {
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/overview');
  try {
    await page.getByText('Active users 24h').waitFor({ timeout: 60_000 });
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push(e.duration); })
        .observe({ type: 'longtask' });
    });
    let answers = 0;
    page.on('response', (r) => { if (r.url().endsWith('/admin/metrics/overview')) answers += 1; });
    while (answers < 4) await page.waitForEvent('response', { predicate: (r) => r.url().endsWith('/admin/metrics/overview'), timeout: 30_000 });
    const longTasks = await page.evaluate(() => window.__longTasks);
    console.log(`usage ${rows}: overview over ${answers} refreshes: ${longTasks.length} long tasks, longest ${longTasks.length ? Math.max(...longTasks).toFixed(0) : 0} ms`);
  } finally {
    await context.close();
  }
}

const browser = await launchBrowser();
try {
  for (const rows of SIZES) {
    const server = await serverWith(rows);
    try {
      await apiTimes(server, rows);
      await pageTimes(browser, server, rows);
      await overviewTimes(browser, server, rows);
      console.log(`usage ${rows}: load average ${load()}`);
    } finally {
      server.stop();
    }
  }
} finally {
  await browser.close();
}
