// The administration console against the stand-in server and a small OpenAI-compatible upstream:
// navigation, endpoints with real probing, the chat answered by the upstream, settings and the checklist.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, ROOT, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, route, signedInPage, waitForRoute } from './frame-helpers.mjs';
import { answerDone, composer, rows, sendMessage } from './chat-page-helpers.mjs';

const { startFakeOpenAI } = await import(`${ROOT}/tests/support/fake-openai.mjs`);

let upstream;
before(async () => { upstream = await startFakeOpenAI(); });
after(async () => { await upstream?.close(); });

const shared = sharedServerAndBrowser();

const asAdmin = (hash) => signedInPage(shared.browser, shared.server, DEMO.admin, hash);
const toast = (page, text) => page.locator('[data-sonner-toast]', { hasText: text }).first();
const tablists = (page) => page.getByRole('navigation', { name: 'Administration' }).getByRole('tablist');

test("a fresh demo's setup and endpoints pages show the endpoint its chat answers from", async () => {
  const { context, page } = await asAdmin('/admin/setup');
  try {
    const endpoints = page.getByRole('listitem').filter({ hasText: 'Inference endpoints' });
    await endpoints.getByText('Healthy endpoints: 1 of 1.').waitFor();
    assert.equal(await endpoints.getAttribute('data-state'), 'ok');
    await assertAccessible(page, 'setup, fresh demo');

    await endpoints.getByRole('button', { name: /Open/ }).click();
    await waitForRoute(page, '/admin/endpoints');
    const row = page.getByRole('row').filter({ hasText: 'vesk-demo' });
    await row.getByRole('img', { name: 'Healthy' }).waitFor();
    assert.match(await row.innerText(), new RegExp(`${shared.server.url.replace(/[.]/g, '\\.')}/v1`));
    await row.getByRole('button', { name: 'Edit vesk-demo' }).click();
    const sheet = page.getByRole('dialog');
    await sheet.getByRole('tab', { name: /Models/ }).click();
    for (const id of ['vesk-large', 'vesk-small', 'vesk-legacy', 'vesk-experimental']) await sheet.getByText(id, { exact: true }).waitFor();
    await assertAccessible(page, 'demo endpoint, models');
  } finally {
    await context.close();
  }
});

test('the console redirects unknown sections to setup and navigates by group and section', async () => {
  const { context, page } = await asAdmin('/chat');
  try {
    await composer(page).waitFor();
    await page.evaluate(() => { location.hash = '#/admin/no-such-section'; });
    await waitForRoute(page, '/admin/setup');
    await page.getByRole('heading', { name: 'Setup', level: 1 }).waitFor();
    // The redirect replaced the entry: Back returns to the chat, not to the unknown address.
    await page.goBack();
    await waitForRoute(page, '/chat');
    await page.goForward();
    await waitForRoute(page, '/admin/setup');

    await page.getByRole('tab', { name: 'Models' }).click();
    await waitForRoute(page, '/admin/endpoints');
    await page.getByRole('tab', { name: 'Skills' }).waitFor();
    assert.equal(await tablists(page).count(), 2);

    await page.getByRole('tab', { name: 'Settings' }).click();
    await waitForRoute(page, '/admin/settings');
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    assert.equal(await tablists(page).count(), 1);
  } finally {
    await context.close();
  }
});

test('an endpoint on the upstream is created, probed, offered in the chat and answers it', async () => {
  const { context, page } = await asAdmin('/admin/endpoints');
  try {
    // Without the demo's own endpoint the list is empty.
    await page.getByRole('button', { name: 'Delete vesk-demo' }).click();
    await page.getByRole('dialog', { name: 'Delete vesk-demo?' }).getByRole('button', { name: 'Delete' }).click();
    await toast(page, 'Endpoint deleted').waitFor();
    await page.getByRole('heading', { name: 'No endpoints' }).waitFor();
    await assertAccessible(page, 'endpoints, empty');
    await page.getByRole('button', { name: 'New endpoint' }).first().click();
    const sheet = page.getByRole('dialog');
    await sheet.getByLabel('Name').fill('fake-upstream');
    await sheet.getByLabel('Base URL').fill(upstream.baseUrl);
    await sheet.getByLabel('API key').fill('sk-e2e-secret');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await toast(page, 'Endpoint created').waitFor();
    await sheet.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Probe fake-upstream' }).click();
    await toast(page, /Probe ok — \d+ models/).waitFor({ timeout: 30_000 });
    const box = page.getByRole('region', { name: 'Probe result' });
    await box.getByText('fake-chat', { exact: true }).waitFor();
    assert.match(await box.innerText(), /ok/);
    await page.getByRole('img', { name: 'Healthy' }).first().waitFor();
    await assertAccessible(page, 'endpoint sheet after a probe');

    await page.getByRole('dialog').getByRole('tab', { name: /Models/ }).click();
    await page.getByText('fake-vision', { exact: true }).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    await assertAccessible(page, 'endpoints list');

    // The key was kept on the server and is never sent back.
    const listed = await page.evaluate(async (api) => {
      const { state } = JSON.parse(localStorage.getItem('brivan-session'));
      const r = await fetch(`${api}/admin/endpoints`, { headers: { Authorization: `Bearer ${state.token}` } });
      return r.text();
    }, shared.server.api);
    assert.ok(!listed.includes('sk-e2e-secret'), 'the API key must not be returned');
    assert.match(listed, /"api_key_set":\s*true/);

    await page.goto(`${shared.server.url}/#/chat`);
    await composer(page).waitFor();
    await page.getByRole('button', { name: 'Pick a model' }).click();
    await page.getByRole('menuitem', { name: /^fake-chat/ }).first().click();
    await sendMessage(page, 'Say hello');
    await page.getByText('Hello from fake-chat! You asked: Say hello').waitFor({ timeout: 30_000 });
    await answerDone(page);
    assert.ok(await rows(page).count() >= 2);
    assert.ok(upstream.requests.some((r) => r.model === 'fake-chat'), 'the upstream answered the chat');
  } finally {
    await context.close();
  }
});

test('saving a setting updates the setup checklist', async () => {
  const { context, page } = await asAdmin('/admin/setup');
  try {
    const webSearch = page.getByRole('listitem').filter({ hasText: 'Web search' });
    await webSearch.waitFor();
    assert.equal(await webSearch.getAttribute('data-state'), 'off');
    await assertAccessible(page, 'setup checklist');

    await webSearch.getByRole('button', { name: /Open/ }).click();
    await waitForRoute(page, '/admin/settings');
    await page.getByRole('switch', { name: 'Enable web search' }).click();
    await assertAccessible(page, 'settings');
    await page.getByLabel('Public address').fill('ftp://vesk.example.org');
    await page.getByText('Enter an http:// or https:// address, or leave the field empty.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Save' }).isDisabled(), true);
    await page.getByLabel('Public address').fill('https://vesk.example.org///');
    await page.getByLabel('Public address').blur();
    assert.equal(await page.getByLabel('Public address').inputValue(), 'https://vesk.example.org');
    // A search endpoint that is no web address is refused by the server, which says why by the field.
    const endpoint = page.getByLabel('Search endpoint');
    await endpoint.fill('file:///etc/passwd');
    await page.getByRole('button', { name: 'Save' }).click();
    await toast(page, 'Could not save').waitFor();
    const note = page.locator(`[id="${await endpoint.getAttribute('aria-describedby')}"]`);
    assert.equal(await note.textContent(), 'Enter an http:// or https:// address, or leave the field empty');
    await endpoint.fill('');
    await page.getByRole('button', { name: 'Save' }).click();
    await toast(page, 'Settings saved').waitFor();

    await page.getByRole('tab', { name: 'Overview' }).click();
    await waitForRoute(page, '/admin/setup');
    // On, but without a search endpoint: worth fixing.
    await page.getByText('On, but no search endpoint is set.').waitFor();
    assert.equal(await webSearch.getAttribute('data-state'), 'warn');

    // And the stored record followed.
    await page.reload();
    await page.goto(`${shared.server.url}/#/admin/settings`);
    assert.equal(await page.getByLabel('Public address').inputValue(), 'https://vesk.example.org');
    assert.equal(route(page), '/admin/settings');
  } finally {
    await context.close();
  }
});
