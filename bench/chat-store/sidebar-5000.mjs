// The sidebar with 5 000 conversations in Chromium against the stand-in server: time until the
// list is drawn, rows in the document, and frame times while scrolling it from top to bottom.
import { apiLogin, DEMO, launchBrowser, openApp, startServer } from '../../tests/e2e/lib.mjs';

const COUNT = 5000;
const server = await startServer();
const browser = await launchBrowser();
try {
  const token = await apiLogin(server, DEMO.analyst);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  for (let i = 0; i < COUNT; i += 50) {
    await Promise.all(Array.from({ length: 50 }, (_, j) =>
      fetch(`${server.api}/conversations`, { method: 'POST', headers, body: JSON.stringify({ title: `Conversation ${i + j}` }) })));
  }
  const { page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/skills' });
  // Notes when the first row of the list enters the document.
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('.sb-list__row')) {
        window.__firstRowAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.locator('.sb-list__row').first().waitFor();
  await page.reload();
  await page.locator('.sb-list__row').first().waitFor();
  const timing = await page.evaluate(() => {
    const list = performance.getEntriesByType('resource').find((r) => r.name.endsWith('/api/v1/conversations'));
    return { response: Math.round(list.responseEnd - list.startTime), drawn: Math.round(window.__firstRowAt - list.responseEnd) };
  });
  const rows = await page.locator('.sb-list__row').count();
  const frames = await page.evaluate(async () => {
    const list = document.querySelector('.sb-list');
    const times = [];
    let last = performance.now();
    while (list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
      list.scrollTop += 240;
      await new Promise(requestAnimationFrame);
      const now = performance.now();
      times.push(now - last);
      last = now;
    }
    times.sort((a, b) => a - b);
    return { count: times.length, median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)], max: times[times.length - 1] };
  });
  console.log(`sidebar with ${COUNT} conversations: list response ${timing.response} ms; parsed, laid out and drawn ${timing.drawn} ms after it; ${rows} rows in the document`);
  console.log(`scrolling ${frames.count} steps of 240 px: frame median ${frames.median.toFixed(1)} ms, p95 ${frames.p95.toFixed(1)} ms, max ${frames.max.toFixed(1)} ms`);
} finally {
  await browser.close();
  await server.stop();
}
