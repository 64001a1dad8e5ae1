// Organisation sign-in through a real OpenID Connect provider configured in the admin settings: the
// sign-in screen offers it, the person approves at the provider, and the app is signed in as them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, saveSettings, startServer } from './lib.mjs';
import { startFakeOidc } from './fake-oidc.mjs';
import { newPage, waitForRoute } from './frame-helpers.mjs';

const CLIENT = { clientId: 'brivan-e2e', clientSecret: 'e2e-client-secret' };
const PERSON = {
  sub: 'idp-7731', preferred_username: 'olga.o', name: 'Olga Ohanyan', email: 'olga@example.org', groups: ['risk-analysts'],
};

let server;
let browser;
let idp;
const useProvider = (provider) => saveSettings(server, {
  sso_oidc_enabled: true, sso_oidc_name: 'Corp Login', sso_oidc_issuer: provider.issuer, sso_oidc_client_id: CLIENT.clientId,
  sso_oidc_client_secret: CLIENT.clientSecret, sso_oidc_group_claim: 'groups', sso_oidc_auto_provision: true,
  sso_oidc_role_map: { 'risk-analysts': 'role-analyst' },
});
before(async () => {
  [server, browser, idp] = await Promise.all([startServer(), launchBrowser(), startFakeOidc({ ...CLIENT, person: PERSON })]);
  await useProvider(idp);
});
after(async () => { await browser?.close(); await server?.stop(); await idp?.stop(); });

test('the configured provider signs a new person in through the browser', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/login`);
    const popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Corp Login' }).click();
    const provider = await popup;
    await page.getByText('Finish signing in to Corp Login in the browser window that opened.').waitFor();
    await provider.getByRole('button', { name: 'Approve' }).click();
    // The provider sends the tab back to the server, which tells the person to return to the app…
    await provider.getByRole('heading', { name: 'Signed in' }).waitFor();
    // …while the app, polling, is signed in as the provider's person.
    await waitForRoute(page, '/chat');
    const user = await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.user);
    assert.equal(user.username, 'olga.o');
    assert.equal(user.display_name, 'Olga Ohanyan');
    assert.equal(user.role.id, 'role-analyst');
    // The code was redeemed once, with the PKCE verifier (the provider refuses a wrong one).
    assert.equal(idp.tokenRequests.length, 1);
    assert.match(idp.tokenRequests[0].code_verifier, /^[A-Za-z0-9_-]{43,128}$/);
    assert.equal(idp.tokenRequests[0].client_secret, undefined, 'the secret travels in the Authorization header only');
  } finally {
    await context.close();
  }
});

test('UserInfo about another person than the ID token ends the sign-in with the reason on the sign-in screen', async () => {
  const other = await startFakeOidc({ ...CLIENT, person: PERSON, userinfo: { ...PERSON, sub: 'idp-0001' } });
  const { context, page } = await newPage(browser);
  try {
    await useProvider(other);
    await page.goto(`${server.url}/#/login`);
    const popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Corp Login' }).click();
    const provider = await popup;
    await provider.getByRole('button', { name: 'Approve' }).click();
    await provider.getByRole('heading', { name: 'Sign-in failed' }).waitFor();
    await page.getByText("The sign-in provider's user information is about another person than its ID token (sub).").waitFor();
    assert.equal(await page.getByRole('button', { name: 'Sign in with Corp Login' }).isEnabled(), true);
    assert.match(page.url(), /#\/login$/);
  } finally {
    await context.close();
    await useProvider(idp);
    await other.stop();
  }
});
