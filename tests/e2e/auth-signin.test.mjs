import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, countRequests, newPage, route, signInWithForm, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
before(async () => { [server, browser] = await Promise.all([startServer(), launchBrowser()]); });
after(async () => { await browser?.close(); await server?.stop(); });

test('a first visit in a browser goes straight to sign-in against the page origin', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/`);
    await waitForRoute(page, '/login');
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByRole('button', { name: 'Sign in with Demo SSO' }).waitFor();
    await page.getByText('or', { exact: true }).waitFor();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.url), server.url);
    await assertAccessible(page, 'sign-in');
  } finally {
    await context.close();
  }
});

test('sign-in failures show in place and a blank user name sends nothing', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    const logins = countRequests(page, '/auth/login');
    await signInWithForm(page, { username: '   ', password: 'whatever' });
    await page.getByText('Enter your username and password.').waitFor();
    assert.equal(logins(), 0);

    await signInWithForm(page, { username: 'analyst', password: 'not-the-password' });
    await page.getByText('Incorrect username or password.').waitFor();
    assert.equal(logins(), 1);
    assert.equal(route(page), '/login');

    await server.fault({ path: '/api/v1/auth/login', count: 1, status: 503, body: { detail: 'Maintenance in progress' } });
    await signInWithForm(page, { username: 'analyst', password: 'x' });
    await page.getByText('Maintenance in progress').waitFor();

    await server.fault({ path: '/api/v1/auth/login', count: 1, status: 403, body: { detail: 'Sign-in from this network is not allowed' } });
    await signInWithForm(page, { username: 'analyst', password: 'x' });
    await page.getByRole('alert').filter({ hasText: 'Sign-in from this network is not allowed' }).waitFor();
  } finally {
    await context.close();
  }
});

test('a lock counts down each second and re-enables the form when it passes', async () => {
  const { context, page } = await newPage(browser);
  try {
    // The page's clock stands still at t0, so the countdown moves only when the test says so.
    const t0 = Date.now() + 60_000;
    await page.clock.install();
    await page.goto(`${server.url}/#/login`);
    await page.getByLabel('Username').waitFor();
    await page.clock.pauseAt(t0);
    const until = new Date(t0 + 90_000).toISOString();
    await server.fault({ path: '/api/v1/auth/login', count: 1, status: 423, body: { detail: 'Locked', locked_until: until } });
    await signInWithForm(page, { username: 'analyst', password: 'x' });
    await page.getByText('Too many failed attempts. Try again in 1:30.').waitFor();
    assert.equal(await page.getByLabel('Username').isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Sign in', exact: true }).isDisabled(), true);

    await page.clock.runFor(1_000);
    await page.getByText('Try again in 1:29.').waitFor();
    await page.clock.runFor(60_000);
    await page.getByText('Try again in 0:29.').waitFor();
    await page.clock.runFor(30_000);
    await page.getByText(/Try again in/).waitFor({ state: 'detached' });
    assert.equal(await page.getByLabel('Username').isEnabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Sign in', exact: true }).isEnabled(), true);

    await server.fault({ path: '/api/v1/auth/login', count: 1, status: 423, body: { detail: 'Locked' } });
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByText('Too many failed attempts. The account is temporarily locked.').waitFor();
    assert.equal(await page.getByLabel('Username').isEnabled(), true);
  } finally {
    await context.close();
  }
});

test('a signed-out deep link leads through sign-in to the chat', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/knowledge/7`);
    await waitForRoute(page, '/login');
    await signInWithForm(page, DEMO.analyst);
    await waitForRoute(page, '/chat');
    // Every redirect replaced its history entry: Back does not return to the sign-in screen.
    await page.goBack().catch(() => {});
    assert.notEqual(route(page), '/login');
  } finally {
    await context.close();
  }
});

test('organisation sign-in completes on the provider page', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    const popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Demo SSO' }).click();
    const provider = await popup;
    await page.getByText('Waiting for sign-in in your browser…').waitFor();
    await page.getByText('Finish signing in to Demo SSO in the browser window that opened.').waitFor();
    await provider.waitForLoadState();
    await provider.getByLabel('Username').fill('analyst');
    await provider.getByLabel('Password').fill(DEMO.analyst.password);
    await provider.getByRole('button', { name: 'Approve' }).click();
    await waitForRoute(page, '/chat');
    const user = await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.user);
    assert.equal(user.username, 'analyst');
  } finally {
    await context.close();
  }
});

test('organisation sign-in: a denial shows the provider error, Cancel returns to the form', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    let popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Demo SSO' }).click();
    let provider = await popup;
    await provider.getByRole('button', { name: 'Deny' }).click();
    await page.getByRole('alert').filter({ hasText: 'Sign-in was denied.' }).waitFor();

    popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Demo SSO' }).click();
    provider = await popup;
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByLabel('Username').waitFor();
    await provider.getByLabel('Username').fill('analyst');
    await provider.getByLabel('Password').fill(DEMO.analyst.password);
    await provider.getByRole('button', { name: 'Approve' }).click();
    await provider.getByText('Signed in').waitFor();
    await page.waitForTimeout(2_500);
    assert.equal(route(page), '/login');
  } finally {
    await context.close();
  }
});

test('organisation sign-in whose pop-up was blocked offers the provider address as a link', async () => {
  const { context, page } = await newPage(browser);
  try {
    // A pop-up blocker refuses the window opened after the request.
    await page.addInitScript(() => { window.open = () => null; });
    await page.goto(`${server.url}/#/login`);
    await page.getByRole('button', { name: 'Sign in with Demo SSO' }).click();
    await page.getByText('Did the sign-in page not open?').waitFor();
    const link = page.getByRole('link', { name: 'Open it here' });
    assert.match(await link.getAttribute('href'), /^https?:\/\//);
    const popup = context.waitForEvent('page');
    await link.click();
    const provider = await popup;
    await provider.getByLabel('Username').fill('analyst');
    await provider.getByLabel('Password').fill(DEMO.analyst.password);
    await provider.getByRole('button', { name: 'Approve' }).click();
    await waitForRoute(page, '/chat');
  } finally {
    await context.close();
  }
});

test('a sign-in answer without a token or a user is a failed sign-in', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    for (const body of [{}, { access_token: 'tok' }, { access_token: 'tok', user: 'analyst' }]) {
      await server.fault({ path: '/api/v1/auth/login', count: 1, status: 200, body });
      // Submitting clears the previous error, so the text below is this answer's.
      const answered = page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/login'));
      await signInWithForm(page, { username: 'analyst', password: 'demo-user-pass' });
      await answered;
      await page.getByText('Sign-in failed. Try again.').waitFor();
      assert.equal(route(page), '/login');
      assert.equal(await page.getByRole('button', { name: 'Sign in', exact: true }).isEnabled(), true);
    }
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.token), null);
  } finally {
    await context.close();
  }
});

test('password sign-in hidden by the server is revealed by "Administrator sign-in"', async () => {
  const { context, page } = await newPage(browser);
  try {
    await server.fault({ path: '/api/v1/auth/providers', count: 1, status: 200, body: { local: false, oidc: [{ id: 'demo-sso', name: 'Demo SSO' }] } });
    await page.goto(`${server.url}/#/login`);
    const sso = page.getByRole('button', { name: 'Sign in with Demo SSO' });
    await sso.waitFor();
    assert.match(await sso.getAttribute('class'), /ui-button--primary/);
    assert.equal(await page.getByLabel('Username').count(), 0);
    await page.getByRole('button', { name: 'Administrator sign-in' }).click();
    await page.getByLabel('Username').waitFor();
    await page.getByText('or', { exact: true }).waitFor();
  } finally {
    await context.close();
  }
});
