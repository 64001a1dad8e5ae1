import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, countRequests, newPage, route, signInWithForm, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
before(async () => { [server, browser] = await Promise.all([startServer(), launchBrowser()]); });
after(async () => { await browser?.close(); await server?.stop(); });

test('a forced password change holds every route until it succeeds', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    await signInWithForm(page, DEMO.newhire);
    await waitForRoute(page, '/change-password');
    await page.getByRole('heading', { name: 'Change your password' }).waitFor();
    await assertAccessible(page, 'password change');

    for (const hash of ['/chat', '/knowledge/7', '/settings', '/nowhere']) {
      await page.goto(`${server.url}/#${hash}`);
      await waitForRoute(page, '/change-password');
    }

    const changes = countRequests(page, '/auth/change-password');
    const fill = async (current, next, confirm) => {
      await page.getByLabel('Current password').fill(current);
      await page.getByLabel('New password', { exact: true }).fill(next);
      await page.getByLabel('Confirm new password').fill(confirm);
      await page.getByRole('button', { name: 'Change password' }).click();
    };
    await fill('', '', '');
    await page.getByText('Enter your current and new password.').waitFor();
    await fill(DEMO.newhire.password, 'eleven-char', 'eleven-char');
    await page.getByText('The new password must be at least 12 characters.').waitFor();
    await fill(DEMO.newhire.password, DEMO.newhire.password, DEMO.newhire.password);
    await page.getByText('The new password must differ from the current one.').waitFor();
    await fill(DEMO.newhire.password, 'a-much-longer-secret', 'a-much-longer-secrex');
    await page.getByText('The new passwords do not match.').waitFor();
    assert.equal(changes(), 0);

    await fill('wrong-current-password', 'a-much-longer-secret', 'a-much-longer-secret');
    await page.getByText('The current password is incorrect').waitFor();
    assert.equal(route(page), '/change-password');

    await fill(DEMO.newhire.password, 'a-much-longer-secret', 'a-much-longer-secret');
    await waitForRoute(page, '/chat');
    assert.equal(changes(), 2);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.mustChangePassword), false);
    await page.goto(`${server.url}/#/change-password`);
    await waitForRoute(page, '/chat');
  } finally {
    await context.close();
  }
});

test('signing out of the password change screen returns to sign-in', async () => {
  const { context, page } = await newPage(browser);
  try {
    await server.fault({ path: '/api/v1/auth/login', count: 1, status: 200, body: await loginAs(DEMO.analyst, true) });
    await page.goto(`${server.url}/#/login`);
    await signInWithForm(page, DEMO.analyst);
    await waitForRoute(page, '/change-password');
    await page.getByRole('button', { name: 'Sign out' }).click();
    await waitForRoute(page, '/login');
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByText('Signed out after inactivity.').waitFor({ state: 'detached' });
  } finally {
    await context.close();
  }
});

/** A real sign-in answer, with the forced-change flag raised by the test. */
async function loginAs(who, mustChange) {
  const r = await fetch(`${server.api}/auth/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(who),
  });
  return { ...(await r.json()), must_change_password: mustChange };
}
