// Usage and live metrics in the console: chats routed through a real OpenAI-compatible endpoint
// (tests/support/fake-openai.mjs) show up in the usage table, chart and export, and in the overview and
// server pages, whose figures move while they are open.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { apiLogin, DEMO, sharedServerAndBrowser, STATE_TIMEOUT_MS } from './lib.mjs';
import { assertAccessible, signedInPage } from './frame-helpers.mjs';
import { startFakeOpenAI } from '../support/fake-openai.mjs';

let server;
let browser;
let fake;
let admin;
let analyst;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  fake = await startFakeOpenAI();
  admin = await apiLogin(server, DEMO.admin);
  analyst = await apiLogin(server, DEMO.analyst);
  const created = await api('POST', '/admin/endpoints', admin, { name: 'fake-node', base_url: fake.baseUrl, weight: 1, enabled: true });
  assert.equal(created.status, 201, created.text);
  const probe = await api('POST', `/admin/endpoints/${created.json.id}/probe`, admin, {});
  assert.equal(probe.status, 200);
  // Roles reach only the models they are granted: the analyst's role is given what the endpoint serves.
  const { id: _roleId, ...role } = (await api('GET', '/admin/roles', admin)).json.items.find((r) => r.id === 'role-analyst');
  role.model_ids = [...role.model_ids, ...probe.json.models.map((m) => m.id)];
  assert.equal((await api('PATCH', '/admin/roles/role-analyst', admin, role)).status, 200);
  assert.equal((await api('PATCH', '/admin/settings', admin, { default_model: 'fake-chat' })).status, 200);
});
test.after(() => fake?.close());

async function api(method, path, token, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await r.text();
  return { status: r.status, text, json: text && r.headers.get('content-type')?.includes('json') ? JSON.parse(text) : null };
}

/** One question and its whole streamed answer, as the chat page sends it. */
async function chat(question) {
  const conv = (await api('POST', '/conversations', analyst, {})).json.id;
  const r = await fetch(`${server.api}/chat`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${analyst}`, 'Content-Type': 'application/json', Accept: 'text/event-stream' },
    body: JSON.stringify({ conversation_id: conv, content: question }),
  });
  const text = await r.text();
  assert.match(text, /event: message_end/);
}

const today = () => new Date().toISOString().slice(0, 10);

test('chats through the endpoint are counted on the usage page, its chart and its CSV export', async () => {
  for (const q of ['First question', 'Second question', 'Third question']) await chat(q);
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/usage?group_by=model');
  try {
    const row = page.getByRole('row').filter({ has: page.getByRole('cell', { name: 'fake-chat', exact: true }) });
    await row.waitFor({ timeout: STATE_TIMEOUT_MS });
    // Name, then requests: three answers, each one request.
    assert.equal((await row.getByRole('cell').nth(1).textContent()).trim(), '3');
    assert.equal(await page.getByLabel('Group by').inputValue(), 'model');

    // Today's bar counts today's answers (the seeded demo chats included).
    const perDay = (await api('GET', '/admin/usage/summary', admin)).json.rows.at(-1);
    assert.equal(perDay.key, today());
    assert.ok(perDay.requests >= 3);
    await page.getByRole('img', { name: `${today()}: ${perDay.requests} requests` }).waitFor({ timeout: STATE_TIMEOUT_MS });

    // Another grouping keeps the location in step and shows the person who asked.
    await page.getByLabel('Group by').selectOption('user');
    await page.waitForFunction(() => location.hash.includes('group_by=user'));
    await page.getByRole('cell', { name: 'Arev Analyst', exact: true }).waitFor({ timeout: STATE_TIMEOUT_MS });
    await assertAccessible(page, 'usage page');

    await page.getByLabel('Group by').selectOption('model');
    await row.waitFor({ timeout: STATE_TIMEOUT_MS });
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: STATE_TIMEOUT_MS }),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `brivan-usage-${today()}.csv`);
    const csv = await fs.readFile(await download.path(), 'utf8');
    assert.match(csv, /^key,label,requests,prompt_tokens,completion_tokens,reasoning_tokens,tool_calls,errors\r\n/);
    assert.match(csv, /\r\nfake-chat,fake-chat,3,\d+,\d+,0,0,0\r\n/);
    await page.getByText('Usage exported').waitFor({ timeout: STATE_TIMEOUT_MS });
  } finally {
    await context.close();
  }
});

test('the overview counts routed calls live and the server page shows host, trends and the engine', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/admin/overview');
  try {
    const requestsTile = page.locator('.admin-tile').filter({ hasText: 'Requests' }).locator('.admin-tile__value');
    await page.waitForFunction(
      () => /^\d+$/.test(document.querySelectorAll('.admin-tile .admin-tile__value')[2]?.textContent ?? ''),
      undefined, { timeout: STATE_TIMEOUT_MS },
    );
    const before = Number(await requestsTile.textContent());
    const fleet = (await api('GET', '/admin/metrics/overview', admin)).json;
    assert.equal(before, fleet.requests_total, 'the tile shows the server\'s count');
    await page.getByRole('cell', { name: /fake-node/ }).waitFor({ timeout: STATE_TIMEOUT_MS });

    // A new answer shows on the next refresh, without reloading the page.
    await chat('One more question');
    await page.waitForFunction(
      (n) => Number(document.querySelectorAll('.admin-tile .admin-tile__value')[2]?.textContent) === n,
      before + 1, { timeout: STATE_TIMEOUT_MS },
    );
    await assertAccessible(page, 'overview page');

    await page.getByRole('tab', { name: 'Server' }).click();
    await page.getByRole('heading', { name: 'Server', level: 1 }).waitFor({ timeout: STATE_TIMEOUT_MS });
    const card = page.getByRole('article', { name: 'fake-node' });
    await card.getByText('vLLM engine').waitFor({ timeout: STATE_TIMEOUT_MS });
    const meter = card.getByRole('meter', { name: 'KV cache' });
    assert.ok(Number(await meter.getAttribute('aria-valuenow')) > 0);
    assert.match(await page.locator('.admin-tile').filter({ hasText: 'CPU' }).locator('.admin-tile__value').textContent(), /^\d+\.\d%$/);
    // The trends grow by one sample per refresh.
    await page.getByText('2 / 60').first().waitFor({ timeout: STATE_TIMEOUT_MS });
    await assertAccessible(page, 'server page');
  } finally {
    await context.close();
  }
});
