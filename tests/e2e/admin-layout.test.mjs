// Every console section at a phone's width and at a desktop's, in each interface language: nothing runs off
// the screen, every scrolling box can be reached, and axe finds no serious violation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, setLanguage, signedInPage } from './frame-helpers.mjs';

const shared = sharedServerAndBrowser();

const SECTIONS = ['setup', 'overview', 'server', 'users', 'departments', 'roles', 'security', 'endpoints', 'skills',
  'knowledge', 'knowledge/kb-policies', 'connectors', 'audit', 'compliance', 'usage', 'settings'];
const WIDTHS = [1280, 390];

/** What of the section sticks out sideways: the page itself, or a box that scrolls sideways without a hint. */
function overflow(page, width) {
  return page.evaluate((wide) => {
    const out = [];
    // Beside the sidebar of a desktop window every table fits: nothing hides behind a sideways scroll.
    if (wide) {
      for (const box of document.querySelectorAll('.admin-table')) {
        if (box.scrollWidth > box.clientWidth + 1) out.push(`table "${box.querySelector('caption')?.textContent}" scrolls sideways`);
      }
    }
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth + 1) out.push(`page ${root.scrollWidth}px > ${root.clientWidth}px`);
    const tabs = document.querySelector('.admin-console__nav');
    if (tabs && tabs.scrollWidth > tabs.clientWidth + 1) out.push('tab rows run off the edge');
    for (const el of document.querySelectorAll('.admin-console *')) {
      const style = getComputedStyle(el);
      const scrolls = el.scrollWidth > el.clientWidth + 1 && /auto|scroll/.test(style.overflowX);
      // A box that scrolls must be reachable by keyboard (it is focusable or holds something focusable).
      if (scrolls && el.tabIndex < 0 && !el.querySelector('button, a[href], input, select, textarea, [tabindex="0"]')) {
        out.push(`unreachable scrolling box ${el.className}`);
      }
    }
    return out;
  }, width >= 1280);
}

/**
 * The layout has followed the new width: for several frames in a row nothing is moving or part-faded.
 * Entrances start a few frames after a resize (the sidebar coming back beside the page), so one quiet
 * frame is not enough.
 */
async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => {
    let quiet = 0;
    const still = () => document.getAnimations().every((a) => a.playState !== 'running'
      || a.effect?.getComputedTiming().iterations === Infinity)
      && ![...document.querySelectorAll('[style*="opacity"]')].some((el) => {
        const o = parseFloat(getComputedStyle(el).opacity);
        return o > 0 && o < 1;
      });
    const frame = () => {
      quiet = still() ? quiet + 1 : 0;
      if (quiet >= 6) resolve();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }));
}

for (const language of ['en', 'ru', 'hy']) {
  test(`every console section fits at 390 and 1280 px in ${language}`, async () => {
    await setLanguage(shared.server, language);
    const { context, page } = await signedInPage(shared.browser, shared.server, DEMO.admin, '/admin/setup');
    try {
      await page.waitForFunction((lang) => document.documentElement.lang === lang, language);
      // Every section is looked at before the test fails, so one run tells all that is wrong.
      const problems = [];
      for (const section of SECTIONS) {
        await page.evaluate((s) => { location.hash = `#/admin/${s}`; }, section);
        await page.waitForFunction((s) => location.hash === `#/admin/${s}`, section);
        // The page is drawn and its first load is over.
        await page.locator('#admin-page-title').waitFor();
        await page.waitForFunction(() => !document.querySelector('.admin-page__center, [aria-busy="true"]'));
        for (const width of WIDTHS) {
          await page.setViewportSize({ width, height: 800 });
          await settled(page);
          const where = `${section} at ${width} px`;
          for (const found of await overflow(page, width)) problems.push(`${where}: ${found}`);
          await assertAccessible(page, where).catch((error) => problems.push(error.message.split('\n')[0] + ' ' + JSON.stringify(error.actual)));
        }
      }
      assert.deepEqual(problems, [], language);
    } finally {
      await context.close();
    }
  });
}

test('a notification stands clear of the buttons of the sheet it reports on', async () => {
  await setLanguage(shared.server, 'en');
  const { context, page } = await signedInPage(shared.browser, shared.server, DEMO.admin, '/admin/users');
  try {
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      await settled(page);
      await page.getByRole('button', { name: 'New user' }).first().click();
      const sheet = page.getByRole('dialog');
      // Nothing typed: the server refuses, and the failure is told while the sheet stays open.
      await sheet.getByRole('button', { name: 'Save' }).click();
      const toast = page.locator('[data-sonner-toast]', { hasText: 'Could not save the user' }).first();
      await toast.waitFor();
      await settled(page);
      const save = await sheet.getByRole('button', { name: 'Save' }).boundingBox();
      const note = await toast.boundingBox();
      const overlaps = note.x < save.x + save.width && save.x < note.x + note.width
        && note.y < save.y + save.height && save.y < note.y + note.height;
      assert.equal(overlaps, false, `at ${width} px the notification ${JSON.stringify(note)} covers Save ${JSON.stringify(save)}`);
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
    }
  } finally {
    await context.close();
  }
});
