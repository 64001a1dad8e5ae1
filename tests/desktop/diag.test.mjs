// The rendering diagnostics harness in the real shell: BRIVAN_DIAG switches it on, and the one
// report arrives as a "DIAG " line on standard error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor } from './lib.mjs';

const SUMMARY_KEYS = ['elapsed_ms', 'fps', 'frames', 'long_frames', 'median_ms', 'p95_ms'];

function checkSummary(s) {
  assert.deepEqual(Object.keys(s).sort(), SUMMARY_KEYS);
  assert.ok(s.frames > 0);
  assert.ok(s.elapsed_ms >= 3000 && s.elapsed_ms < 4000, `elapsed ${s.elapsed_ms}`);
  assert.ok(s.median_ms <= s.p95_ms);
}

test('BRIVAN_DIAG=1 writes one idle report and nothing else', async (t) => {
  const app = await launchApp({ env: { BRIVAN_DIAG: '1' } });
  try {
    const [report] = await waitFor(() => app.diagReports().length > 0 && app.diagReports(), { timeoutMs: 15_000, what: 'DIAG line' });
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(app.diagReports().length, 1);
    assert.equal(app.stderr.split('\n').filter(Boolean).length, 1, 'nothing else on standard error');
    assert.equal(report.mode, 'idle');
    assert.equal(report.scroll, null);
    checkSummary(report.idle);
    assert.equal(report.inner, '1280x800');
    assert.equal(report.screen, '1920x1080');
    assert.equal(report.screen_pos, '320,140');
    t.diagnostic(`idle: ${JSON.stringify(report.idle)}`);
  } finally {
    await app.quit();
  }
});

test('BRIVAN_DIAG=scroll shows the scrolling overlay, then reports both measurements', async (t) => {
  const app = await launchApp({ env: { BRIVAN_DIAG: 'scroll' } });
  try {
    const seen = await waitFor(
      () => app.exec(() => {
        const o = document.getElementById('brivan-diag');
        if (!o) return null;
        const r = o.getBoundingClientRect();
        const scroller = [...o.querySelectorAll('*')].find((e) => e.scrollHeight > e.clientHeight + 1000);
        return { w: r.width, h: r.height, hidden: o.getAttribute('aria-hidden'), top: scroller ? scroller.scrollTop : -1 };
      }),
      { timeoutMs: 10_000, intervalMs: 50, what: 'diagnostics overlay' },
    );
    assert.deepEqual([seen.w, seen.h, seen.hidden], [1280, 800, 'true']);
    const scrolled = await waitFor(() => app.exec(() => {
      const o = document.getElementById('brivan-diag');
      const scroller = o && [...o.querySelectorAll('*')].find((e) => e.scrollHeight > e.clientHeight + 1000);
      return scroller && scroller.scrollTop > 0 ? scroller.scrollTop : null;
    }), { timeoutMs: 3000, intervalMs: 50, what: 'the overlay to scroll' });
    assert.equal(scrolled % 40, 0, 'scrolled in 40 px steps');
    const [report] = await waitFor(() => app.diagReports().length > 0 && app.diagReports(), { timeoutMs: 15_000, what: 'DIAG line' });
    assert.equal(report.mode, 'scroll');
    checkSummary(report.idle);
    checkSummary(report.scroll);
    assert.equal(await app.exec(() => document.getElementById('brivan-diag')), null, 'overlay removed');
    t.diagnostic(`idle: ${JSON.stringify(report.idle)}`);
    t.diagnostic(`scroll: ${JSON.stringify(report.scroll)}`);
  } finally {
    await app.quit();
  }
});
