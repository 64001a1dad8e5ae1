import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, apiLogin, launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, newPage, route, signedInPage, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
before(async () => { [server, browser] = await Promise.all([startServer(), launchBrowser()]); });
after(async () => { await browser?.close(); await server?.stop(); });

const signedIn = (hash, options) => signedInPage(browser, server, DEMO.analyst, hash, options);

test('an unknown workspace route shows the not-found page, whose button leads back to chat', async () => {
  const { context, page } = await signedIn('/no/such/place');
  try {
    await page.getByRole('heading', { name: 'Page not found' }).waitFor();
    await page.getByText('This route does not exist in Brivan Pro.').waitFor();
    await page.getByRole('button', { name: 'Back to chat' }).click();
    await waitForRoute(page, '/chat');
  } finally {
    await context.close();
  }
});

test('the signed-in frame passes axe', async () => {
  const { context, page } = await signedIn('/knowledge');
  try {
    await page.getByRole('complementary').waitFor();
    await page.locator('.frame__page').waitFor();
    await page.waitForTimeout(500);
    await assertAccessible(page, 'frame');
  } finally {
    await context.close();
  }
});

test('the index redirects to chat and the frame refreshes the user record', async () => {
  const { context, page } = await signedIn('/');
  try {
    const me = page.waitForRequest((r) => r.url().endsWith('/api/v1/auth/me'));
    await page.reload();
    await me;
    await waitForRoute(page, '/chat');
    await page.getByRole('complementary').waitFor();
  } finally {
    await context.close();
  }
});

test('the splash shows once per tab and never again on reload', async () => {
  const { context, page } = await newPage(browser, { splash: true });
  try {
    await page.goto(`${server.url}/#/dev/ui`);
    const splash = page.getByTestId('splash');
    await splash.waitFor();
    assert.equal(await splash.getAttribute('aria-hidden'), 'true');
    await page.keyboard.press('Shift');
    await splash.waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('heading', { name: 'Typography' }).waitFor();
    assert.equal(await splash.count(), 0);

    const other = await context.newPage();
    await other.goto(`${server.url}/#/dev/ui`);
    await other.getByTestId('splash').waitFor();
    await other.getByTestId('splash').waitFor({ state: 'detached', timeout: 5_000 });
  } finally {
    await context.close();
  }
});

test('the showcase calls no server, passes axe, and five notifications show four', async () => {
  const { context, page } = await newPage(browser);
  try {
    const calls = [];
    page.on('request', (r) => { if (r.url().includes('/api/')) calls.push(r.url()); });
    await page.goto(`${server.url}/#/dev/ui`);
    await page.getByRole('heading', { name: 'Typography' }).waitFor();
    await assertAccessible(page, '/dev/ui');

    // Five in a row from the keyboard: clicks, each waiting for the page, can take longer on a busy
    // machine than the first notification stays.
    await page.getByRole('button', { name: 'Plain' }).focus();
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('[data-sonner-toast]').length === 5);
    assert.equal(await page.locator('[data-sonner-toast][data-visible="true"]').count(), 4);

    await page.getByRole('tab', { name: 'Русский' }).click();
    await page.getByRole('cell', { name: 'Сохранить' }).waitFor();
    assert.deepEqual(calls, []);
  } finally {
    await context.close();
  }
});

test('under reduced motion the splash is brief and notifications stand still', async () => {
  const { context, page } = await newPage(browser, { splash: true });
  try {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The splash may come and go before a slow test looks: the page notes when it showed and when it left.
    await context.addInitScript(() => {
      window.__splash = {};
      new MutationObserver(() => {
        const shown = document.querySelector('[data-testid="splash"]') !== null;
        if (shown && window.__splash.shown === undefined) window.__splash.shown = performance.now();
        if (!shown && window.__splash.shown !== undefined && window.__splash.gone === undefined) window.__splash.gone = performance.now();
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${server.url}/#/dev/ui`);
    await page.waitForFunction(() => window.__splash.gone !== undefined);
    const { shown, gone } = await page.evaluate(() => window.__splash);
    // Half a second of splash, and the loading around it on a busy machine: well short of the full
    // splash's 2.2 s.
    assert.ok(gone - shown < 2_000, `the splash stayed ${Math.round(gone - shown)} ms`);
    await page.getByRole('button', { name: 'Success' }).click();
    await page.locator('[data-sonner-toast]').waitFor();
    assert.equal(await page.locator('.brivan-toaster-still[data-sonner-toaster]').count(), 1);
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-reduce-motion')), false);
  } finally {
    await context.close();
  }
});

test('a dialog keeps Tab inside, closes on Escape and returns focus', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/dev/ui`);
    const opener = page.getByRole('button', { name: 'Open dialog' });
    await opener.click();
    const dialog = page.getByRole('dialog', { name: 'Delete conversation?' });
    await dialog.waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent);
    await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]'));
    assert.equal(await focused(), 'Close');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'Delete');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'Close');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'INPUT');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await focused(), 'Open dialog');
  } finally {
    await context.close();
  }
});

test('an idle session is signed out with a notice on the sign-in screen', async () => {
  const token = await apiLogin(server, DEMO.analyst);
  const me = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
  await server.fault({ path: '/api/v1/auth/me', count: 5, status: 200, body: { ...me, session: { ...me.session, idle_minutes: 1 } } });
  const { context, page } = await newPage(browser);
  try {
    await page.clock.install();
    await page.addInitScript(([url, token, user]) => {
      localStorage.setItem('brivan-session', JSON.stringify({ state: { url, token, user, mustChangePassword: false }, version: 0 }));
    }, [server.url, token, me]);
    await page.goto(`${server.url}/#/chat`);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('brivan-session')).state.idleMinutes === 1);
    await page.clock.runFor(31_000);
    await page.getByText(/You'll be signed out in \d+ s/).waitFor();
    await page.clock.runFor(30_000);
    await waitForRoute(page, '/login');
    await page.getByText('Signed out after inactivity.').waitFor();
  } finally {
    await context.close();
    await server.clearFaults();
  }
});

test('on a narrow window the sidebar lives in a drawer', async () => {
  const { context, page } = await signedIn('/skills', { viewport: { width: 390, height: 800 } });
  try {
    await page.getByRole('button', { name: 'Open menu' }).first().click();
    const drawer = page.getByRole('dialog', { name: 'Workspace' });
    await drawer.waitFor();
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
    assert.equal(route(page), '/skills');
  } finally {
    await context.close();
  }
});
