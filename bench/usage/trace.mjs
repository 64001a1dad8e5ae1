// Traces the main thread of a page while the usage page is opened on it, grouped by user, and finds the
// table's answer on the trace's clock: what the usage benchmark and its profile read their figures from.
import { waitForStill } from '../../tests/e2e/frame-helpers.mjs';

/**
 * Opens the usage page from the console page `page` shows, and resolves once its table is drawn and
 * still, with the trace events, the answer's arrival (trace clock, µs) and, when `profile` is set, a
 * sampled script profile of the same span.
 */
export async function traceUsageVisit(page, { profile = false } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  if (profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  }
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  if (profile) await cdp.send('Profiler.start');
  await page.evaluate(() => { location.hash = '#/admin/usage?group_by=user'; });
  await page.locator('.admin-usage-table table').waitFor();
  await page.waitForFunction(() => !document.querySelector('.admin-usage-table[aria-busy="true"]'));
  await waitForStill(page);
  const sampled = profile ? (await cdp.send('Profiler.stop')).profile : null;
  await cdp.send('Tracing.end');
  await traced;
  await cdp.detach();

  const sent = events.find((e) => e.name === 'ResourceSendRequest' && /\/admin\/usage\?/.test(e.args?.data?.url ?? ''));
  const answer = events.find((e) => e.name === 'ResourceFinish' && e.args?.data?.requestId === sent?.args.data.requestId);
  if (!answer) throw new Error('the usage answer is not on the trace');
  // The renderer's main thread is the one that ran the page's script.
  const tid = events.find((e) => e.name === 'FunctionCall' || e.name === 'EvaluateScript')?.tid;
  const tasks = events.filter((e) => e.name === 'RunTask' && e.tid === tid && e.ts >= answer.ts).sort((a, b) => b.dur - a.dur);
  return { events, answerAt: answer.ts, tid, tasks, profile: sampled };
}
