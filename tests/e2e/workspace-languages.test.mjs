// Every user-side screen in English, Russian and Armenian, on a desktop and a phone: no serious or
// critical accessibility violation once the screen is still, no sideways scrolling, every control
// and every dialog's close button on screen.
import test, { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, apiLogin, injectAxe, launchBrowser, startServer } from './lib.mjs';
import { signedInPage, waitForStill } from './frame-helpers.mjs';

const WIDTHS = [{ width: 1280, height: 800 }, { width: 390, height: 844 }];

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const go = (page, hash) => page.evaluate((h) => { location.hash = h; }, hash);

/**
 * Each screen: how to reach it from the signed-in page, and what shows once it has its data.
 * Selectors and roles only, so the list holds in every language.
 */
const SCREENS = [
  { name: 'empty chat', open: (page) => go(page, '/chat'), ready: '.suggestion-card' },
  { name: 'conversation', open: (page) => go(page, '/chat/conv-samples'), ready: '.cf-artifact' },
  {
    name: 'chat data panel',
    open: async (page) => {
      await go(page, '/chat/conv-samples');
      await page.locator('.chat-header__data').click();
    },
    ready: '[role="dialog"] .cf-asset__meta',
    dialog: true,
  },
  { name: 'knowledge bases', open: (page) => go(page, '/knowledge'), ready: '.kb-card' },
  { name: 'knowledge base', open: (page) => go(page, '/knowledge/kb-policies'), ready: '[role="treeitem"]' },
  {
    name: 'full HTML document in the viewer',
    open: async (page) => {
      await go(page, '/knowledge/kb-policies');
      await page.locator('[role="treeitem"]', { hasText: 'branch-report.html' }).click();
    },
    ready: '[role="dialog"] iframe[title="Document body"]',
    dialog: true,
  },
  {
    name: 'artifact in the viewer',
    open: async (page) => {
      await go(page, '/chat/conv-samples');
      await page.locator('.cf-artifact:has(.cf-artifact__icon--html) .cf-artifact__actions button').first().click();
    },
    ready: '[role="dialog"] iframe[title="Document body"]',
    dialog: true,
  },
  { name: 'projects', open: (page) => go(page, '/projects'), ready: '.project-card' },
  { name: 'project', open: (page) => go(page, '/projects/proj-basel'), ready: '.project-title__name' },
  { name: 'skills', open: (page) => go(page, '/skills'), ready: '.skill-card' },
  { name: 'skill', open: (page) => go(page, '/skills/skill-credit-memo'), ready: '.skill-detail__name' },
  { name: 'guide', open: (page) => go(page, '/guide'), ready: '.guide__title' },
  { name: 'settings', open: (page) => go(page, '/settings'), ready: '[role="dialog"] form', dialog: true },
];

/** What is wrong with the screen as it stands: axe findings and controls off screen. */
async function problemsOf(page, screen) {
  await waitForStill(page);
  const layout = await page.evaluate((dialog) => {
    const width = window.innerWidth;
    const found = [];
    const scroll = document.scrollingElement.scrollWidth;
    if (scroll > width) found.push(`the page scrolls sideways (${scroll} px)`);
    const visible = (el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
    };
    const scope = dialog ? document.querySelector('[role="dialog"]:last-of-type') ?? document : document;
    for (const el of scope.querySelectorAll('button, a[href], input, select, textarea, [role="tab"]')) {
      if (!visible(el) || el.closest('iframe, [aria-hidden="true"], .sb, .frame-drawer')) continue;
      // Inside a scrolling strip a control may sit past the edge: the strip scrolls to it.
      if (el.closest('.ui-tabs__list, pre, table')) continue;
      const r = el.getBoundingClientRect();
      if (r.left < -1 || r.right > width + 1) {
        found.push(`"${(el.getAttribute('aria-label') || el.textContent || el.tagName).trim().slice(0, 40)}" at x ${Math.round(r.left)}–${Math.round(r.right)}`);
      }
    }
    return found;
  }, Boolean(screen.dialog));
  await injectAxe(page);
  const axe = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
  return [...layout, ...axe];
}

async function signedInIn(language, viewport, who = DEMO.analyst) {
  const token = await apiLogin(server, who);
  const r = await fetch(`${server.api}/me/customization`, {
    method: 'PATCH',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ preferences: { ui_language: language } }),
  });
  assert.ok(r.ok, `language not saved: ${r.status}`);
  const opened = await signedInPage(browser, server, who, '/chat', { viewport });
  await opened.page.waitForFunction((lang) => document.documentElement.lang === lang, language);
  return opened;
}

/** The sample files and the Basel project are the analyst's; an administrator has a project of their own. */
const ADMIN_SCREENS = [
  ...SCREENS.filter((s) => !['conversation', 'chat data panel', 'artifact in the viewer', 'project'].includes(s.name)),
  { name: 'project', open: (page) => go(page, '/projects/proj-rollout'), ready: '.project-title__name' },
];

const runs = [
  ...['en', 'ru', 'hy'].map((language) => ({ language, who: DEMO.analyst, screens: SCREENS, label: 'every user screen' })),
  ...['ru', 'hy'].map((language) => ({ language, who: DEMO.admin, screens: ADMIN_SCREENS, label: "an administrator's user-side screens" })),
];

for (const { language, who, screens, label } of runs) {
  test(`${label} in ${language}, at 1280 and 390 px: accessible and on screen`, async () => {
    const problems = [];
    for (const viewport of WIDTHS) {
      const { context, page } = await signedInIn(language, viewport, who);
      try {
        for (const screen of screens) {
          // Each screen starts from a page without a dialog over it.
          await page.keyboard.press('Escape');
          await page.locator('[role="dialog"]').first().waitFor({ state: 'detached' });
          await screen.open(page);
          await page.locator(screen.ready).first().waitFor();
          for (const problem of await problemsOf(page, screen)) problems.push(`${viewport.width} px, ${screen.name}: ${problem}`);
        }
      } finally {
        await context.close();
      }
    }
    assert.deepEqual(problems, []);
  });
}

test('the sign-in screen shows the display name as its wordmark and passes axe at both widths', async () => {
  for (const viewport of WIDTHS) {
    const context = await browser.newContext({ viewport });
    await context.addInitScript(() => sessionStorage.setItem('brivan-splash-seen', '1'));
    const page = await context.newPage();
    try {
      await page.goto(`${server.url}/#/login`);
      await page.locator('form input[type="password"]').waitFor();
      assert.equal(await page.locator('.brand-wordmark').innerText(), 'Brivan Demo');
      assert.deepEqual(await problemsOf(page, { dialog: false }), [], `${viewport.width} px`);
    } finally {
      await context.close();
    }
  }
});
