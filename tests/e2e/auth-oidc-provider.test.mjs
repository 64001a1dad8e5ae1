// Organisation sign-in against a standards-conformant OpenID Connect provider (the npm package
// oidc-provider, defaults kept): the person signs in and consents on the provider's own pages, the
// ID token of the code flow names only the subject, and the account's name, e-mail and mapped role
// come from the provider's UserInfo answer.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, apiLogin, launchBrowser, saveSettings, startServer } from './lib.mjs';
import { startOidcProvider } from './oidc-provider.mjs';
import { newPage, waitForRoute } from './frame-helpers.mjs';

const SECRET = 'conformant-client-secret';
const CAROL = { name: 'Carol Danvers', preferred_username: 'carol', email: 'carol@example.org', email_verified: true, groups: ['risk-reviewers'] };

let server;
let browser;
let idp;
let reviewerRole;
before(async () => {
  [server, browser] = await Promise.all([startServer(), launchBrowser()]);
  const client = (clientId, extra = {}) => ({
    client_id: clientId, client_secret: SECRET, redirect_uris: [`${server.url}/api/v1/auth/oidc/callback`], ...extra,
  });
  idp = await startOidcProvider({
    clients: [client('brivan-rs256'), client('brivan-es256', { id_token_signed_response_alg: 'ES256' })],
    accounts: { carol: CAROL },
  });
  // A role of its own, so that the mapping shows apart from the default role of new accounts.
  const token = await apiLogin(server, DEMO.admin);
  const created = await fetch(`${server.api}/admin/roles`, {
    method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify({ name: 'Risk reviewers' }),
  });
  assert.equal(created.status, 201, await created.clone().text());
  reviewerRole = (await created.json()).id;
  await saveSettings(server, {
    sso_oidc_enabled: true, sso_oidc_name: 'Corp IdP', sso_oidc_issuer: idp.issuer, sso_oidc_client_id: 'brivan-rs256',
    sso_oidc_client_secret: SECRET, sso_oidc_scopes: 'openid profile email groups', sso_oidc_group_claim: 'groups',
    sso_oidc_auto_provision: true, sso_oidc_role_map: { 'risk-reviewers': reviewerRole },
  });
});
after(async () => { await browser?.close(); await server?.stop(); await idp?.stop(); });

/** Signs carol in through the app's SSO button and the provider's pages; resolves to the session's user. */
async function signInAsCarol() {
  const { context, page } = await newPage(browser);
  try {
    // The provider's pages ask for a web font; only loopback is reachable.
    await context.route((url) => !['127.0.0.1', 'localhost'].includes(url.hostname), (r) => r.abort());
    await page.goto(`${server.url}/#/login`);
    const popup = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Sign in with Corp IdP' }).click();
    const provider = await popup;
    await provider.locator('input[name="login"]').fill('carol');
    await provider.locator('input[name="password"]').fill('any-password');
    await provider.getByRole('button', { name: 'Sign-in' }).click();
    await provider.getByRole('button', { name: 'Continue' }).click();  // consent to the scopes
    await provider.getByRole('heading', { name: 'Signed in' }).waitFor();
    await waitForRoute(page, '/chat');
    return await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.user);
  } finally {
    await context.close();
  }
}

test('a conformant provider signs carol in with the name, e-mail and role its UserInfo gives', async () => {
  const user = await signInAsCarol();
  assert.deepEqual(idp.events.errors, []);
  assert.equal(user.username, 'carol');
  assert.equal(user.display_name, 'Carol Danvers');
  assert.equal(user.email, 'carol@example.org');
  assert.equal(user.role.id, reviewerRole);
  assert.deepEqual(idp.events.idTokenAlgs, ['RS256']);
  assert.equal(idp.events.userinfo, 1, 'the claims were read from UserInfo');
});

test('an ES256-signed ID token signs the same person in again', async () => {
  await saveSettings(server, { sso_oidc_client_id: 'brivan-es256' });
  const before = idp.events.idTokenAlgs.length;
  const user = await signInAsCarol();
  assert.deepEqual(idp.events.errors, []);
  assert.deepEqual(idp.events.idTokenAlgs.slice(before), ['ES256']);
  assert.equal(user.username, 'carol');
  assert.equal(user.role.id, reviewerRole);
});
