// What the main thread does with the usage page's answer: one visit of the page grouped by user, traced, and
// for every task over 50 ms after the answer the time by kind of work and the script functions that took the
// most of it (self time); the three longest tasks when none is over 50 ms. Size: BENCH_USAGE_ROWS (default 1 000 000).
import path from 'node:path';
import { DEMO, launchBrowser } from '../../tests/e2e/lib.mjs';
import { serverWith } from './filled.mjs';
import { signedInPage } from '../../tests/e2e/frame-helpers.mjs';
import { traceUsageVisit } from './trace.mjs';

const ROWS = Number(process.env.BENCH_USAGE_ROWS ?? 1_000_000);

const server = await serverWith(ROWS);
const browser = await launchBrowser();
try {
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/setup');
  await page.locator('#admin-page-title').waitFor();
  const { events, answerAt, tid, tasks, profile } = await traceUsageVisit(page, { profile: true });
  // The tasks over 50 ms, or the three longest when none is.
  const over = tasks.filter((e) => e.dur > 50_000);
  const main = over.length ? over : tasks.slice(0, 3);
  console.log(`profile ${ROWS}: ${over.length} tasks over 50 ms after the answer; longest ${main.map((e) => (e.dur / 1000).toFixed(0)).join(', ')} ms`);
  for (const task of main) {
    const inside = events.filter((e) => e.tid === tid && e.ph === 'X' && e.ts >= task.ts && e.ts + (e.dur ?? 0) <= task.ts + task.dur && e !== task);
    const byName = new Map();
    for (const e of inside) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur);
    const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([n, d]) => `${n} ${(d / 1000).toFixed(1)}`).join(', ');
    console.log(`  task at +${((task.ts - answerAt) / 1000).toFixed(0)} ms, ${(task.dur / 1000).toFixed(0)} ms: ${top}`);

    // Self time of script functions sampled within the task (profile time is on the same clock).
    const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    let t = profile.startTime;
    profile.samples.forEach((id, i) => {
      t += profile.timeDeltas[i];
      if (t < task.ts || t > task.ts + task.dur) return;
      const f = nodes.get(id).callFrame;
      const key = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i + 1] ?? 0));
    });
    for (const [k, d] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`    ${(d / 1000).toFixed(1)} ms  ${k}`);
  }
  await context.close();
} finally {
  await browser.close();
  server.stop();
}
