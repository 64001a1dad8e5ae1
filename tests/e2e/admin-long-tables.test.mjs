// A console table of a thousand rows and more: the usage page grouped by user over a database with tens of
// thousands of usage rows. Only a window of rows is drawn, yet the table tells its whole size, its header and
// totals stay in view, the keyboard reaches every row, the columns keep their widths, and the page passes
// axe at a phone's width and a desktop's in every interface language.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { DEMO, ROOT, apiLogin, launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, setLanguage, signedInPage, waitForStill } from './frame-helpers.mjs';

const USAGE_ROWS = 20_000;
let dir;
let server;
let browser;
let userRows;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-long-tables-'));
  const db = path.join(dir, 'vesk.db');
  const seeded = await startServer(['--db', db]);
  await seeded.stop();
  execFileSync('python3', [path.join(ROOT, 'bench/usage/fill.py'), db, String(USAGE_ROWS)]);
  server = await startServer(['--db', db]);
  browser = await launchBrowser();
  const token = await apiLogin(server, DEMO.admin);
  const r = await fetch(`${server.api}/admin/usage?group_by=user`, { headers: { Authorization: `Bearer ${token}` } });
  userRows = (await r.json()).rows.length;
  assert.ok(userRows > 500, `only ${userRows} rows`);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

async function usagePage(width) {
  const opened = await signedInPage(browser, server, DEMO.admin, '/admin/usage?group_by=user', { viewport: { width, height: 800 } });
  await opened.page.locator('.admin-usage-table table[aria-rowcount]').waitFor();
  await opened.page.waitForFunction(() => !document.querySelector('.admin-usage-table[aria-busy="true"]'));
  return opened;
}

/** Where the table's parts stand, relative to the inside of its scrolling box. */
function geometry(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.admin-usage-table .admin-table');
    const frame = box.getBoundingClientRect();
    const rows = [...box.querySelectorAll('tbody tr[aria-rowindex]')];
    const visible = rows.filter((r) => {
      const b = r.getBoundingClientRect();
      return b.bottom > frame.top && b.top < frame.bottom;
    }).map((r) => Number(r.getAttribute('aria-rowindex')));
    return {
      rowCount: Number(box.querySelector('table').getAttribute('aria-rowcount')),
      drawn: rows.length,
      visible,
      headTop: box.querySelector('thead th').getBoundingClientRect().top - (frame.top + box.clientTop),
      footBottom: frame.top + box.clientTop + box.clientHeight - box.querySelector('tfoot th').getBoundingClientRect().bottom,
      widths: [...box.querySelectorAll('thead th')].map((th) => Math.round(th.getBoundingClientRect().width)),
      sideways: box.scrollWidth > box.clientWidth + 1,
      focusable: box.tabIndex === 0 && box.getAttribute('role') === 'region' && !!box.getAttribute('aria-label'),
    };
  });
}

for (const width of [1280, 390]) {
  test(`at ${width} px a long usage table draws a window, keeps header and totals in view and reaches every row by keyboard`, async () => {
    await setLanguage(server, 'en');
    const { context, page } = await usagePage(width);
    try {
      const start = await geometry(page);
      // Header, one row per user, totals.
      assert.equal(start.rowCount, userRows + 2);
      assert.ok(start.drawn < 80, `${start.drawn} rows drawn`);
      assert.equal(start.visible[0], 2);
      assert.ok(start.focusable, 'the scrolling box is a labelled region in the tab order');
      if (width >= 1280) assert.equal(start.sideways, false, 'the table fits beside the sidebar');

      // The keyboard alone scrolls the box to its end and back.
      await page.locator('.admin-usage-table .admin-table').focus();
      await page.keyboard.press('End');
      await page.waitForFunction((last) => [...document.querySelectorAll('.admin-usage-table tbody tr[aria-rowindex]')]
        .some((r) => Number(r.getAttribute('aria-rowindex')) === last), userRows + 1);
      await waitForStill(page);
      const end = await geometry(page);
      assert.ok(end.visible.includes(userRows + 1), `last row not in view: ${end.visible}`);
      assert.ok(end.drawn < 80, `${end.drawn} rows drawn at the end`);
      assert.ok(Math.abs(end.headTop) <= 1, `header moved ${end.headTop}px`);
      assert.ok(Math.abs(end.footBottom) <= 1, `totals ${end.footBottom}px off the bottom`);
      assert.deepEqual(end.widths, start.widths, 'columns keep their widths as rows come and go');

      // Halfway down, the rows in view are the ones at that place in the list.
      await page.evaluate(() => {
        const box = document.querySelector('.admin-usage-table .admin-table');
        box.scrollTop = box.scrollHeight / 2;
      });
      await page.waitForFunction(() => {
        const box = document.querySelector('.admin-usage-table .admin-table');
        const frame = box.getBoundingClientRect();
        return [...box.querySelectorAll('tbody tr[aria-rowindex]')].some((r) => {
          const b = r.getBoundingClientRect();
          return b.bottom > frame.top && b.top < frame.bottom;
        });
      });
      const middle = await geometry(page);
      const mid = middle.visible[Math.floor(middle.visible.length / 2)];
      assert.ok(Math.abs(mid - userRows / 2) < userRows * 0.1, `row ${mid} in view halfway down ${userRows} rows`);
      for (let i = 1; i < middle.visible.length; i++) assert.equal(middle.visible[i], middle.visible[i - 1] + 1);

      // Home reaches the first row from wherever the box stands: the browser's animated keyboard scroll
      // used to stop partway when rows drawn on the way corrected the position.
      for (const place of [0.5, 0.9, 0.3]) {
        await page.evaluate((at) => {
          const box = document.querySelector('.admin-usage-table .admin-table');
          box.scrollTop = box.scrollHeight * at;
        }, place);
        await page.keyboard.press('Home');
        await page.waitForFunction(() => document.querySelector('.admin-usage-table .admin-table').scrollTop === 0
          && document.querySelector('.admin-usage-table tbody tr[aria-rowindex="2"]'));
      }
    } finally {
      await context.close();
    }
  });
}

for (const language of ['en', 'ru', 'hy']) {
  test(`a long usage table passes axe at 390 and 1280 px in ${language}`, async () => {
    await setLanguage(server, language);
    const { context, page } = await usagePage(1280);
    try {
      await page.waitForFunction((lang) => document.documentElement.lang === lang, language);
      for (const width of [1280, 390]) {
        await page.setViewportSize({ width, height: 800 });
        await assertAccessible(page, `usage by user at ${width} px in ${language}`);
        const { sideways } = await geometry(page);
        if (width >= 1280) assert.equal(sideways, false, `the table scrolls sideways at ${width} px in ${language}`);
        const fits = await page.evaluate(() => document.scrollingElement.scrollWidth <= document.scrollingElement.clientWidth + 1);
        assert.ok(fits, `the page runs off the screen at ${width} px in ${language}`);
      }
    } finally {
      await context.close();
    }
  });
}
