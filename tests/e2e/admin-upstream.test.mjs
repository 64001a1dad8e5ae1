// The stand-in server connected to a real OpenAI-compatible endpoint (tests/support/fake-openai.mjs):
// an administrator adds and probes it through the administration API, people then choose among its
// models and get its answers, in the API and in the chat page.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { answerDone, sendMessage } from './chat-page-helpers.mjs';
import { startFakeOpenAI } from '../support/fake-openai.mjs';

let server;
let browser;
let fake;
let admin;
let analyst;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  fake = await startFakeOpenAI({ apiKey: 'sk-e2e-key-4242' });
  admin = await apiLogin(server, DEMO.admin);
  analyst = await apiLogin(server, DEMO.analyst);
});
test.after(() => fake?.close());

async function api(method, path, token, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await r.text();
  return { status: r.status, text, json: text ? JSON.parse(text) : null };
}

function events(text) {
  return text.split('\n\n').filter(Boolean).map((block) => {
    const name = /^event: (.*)$/m.exec(block)?.[1];
    const data = /^data: (.*)$/m.exec(block)?.[1];
    return { name, data: data ? JSON.parse(data) : null };
  });
}

test('an endpoint added and probed through the API serves the chat, in the API and in the chat page', async () => {
  const created = await api('POST', '/admin/endpoints', admin, {
    name: 'fake-node', base_url: fake.baseUrl, api_key: 'sk-e2e-key-4242', weight: 1, enabled: true,
    request_overrides: { temperature: 0.1 },
  });
  assert.equal(created.status, 201, created.text);
  assert.equal(created.json.api_key_set, true);
  assert.ok(!created.text.includes('sk-e2e-key-4242'));

  const probe = await api('POST', `/admin/endpoints/${created.json.id}/probe`, admin, {});
  assert.equal(probe.status, 200);
  assert.equal(probe.json.error, null, probe.text);
  const probed = Object.fromEntries(probe.json.models.map((m) => [m.id, m]));
  assert.deepEqual(probed['fake-chat'], { id: 'fake-chat', tool_mode: 'native', supports_vision: false });
  assert.equal(probed['fake-vision'].supports_vision, true);
  assert.equal(probed['fake-prompted'].tool_mode, 'prompted');

  // Roles reach only the models they are granted: the analyst's role is given what the endpoint serves.
  const analystRole = (await api('GET', '/admin/roles', admin)).json.items.find((r) => r.id === 'role-analyst');
  const { id: _roleId, ...roleBody } = analystRole;
  roleBody.model_ids = [...roleBody.model_ids, ...probe.json.models.map((m) => m.id)];
  assert.equal((await api('PATCH', '/admin/roles/role-analyst', admin, roleBody)).status, 200);

  const models = (await api('GET', '/models', analyst)).json.items;
  const chatModel = models.find((m) => m.id === 'fake-chat');
  assert.deepEqual(chatModel.aliases, ['fake-chat-latest']);
  assert.equal(chatModel.context_window, 32768);
  assert.ok(models.some((m) => m.id === 'vesk-large'), "the demo endpoint's models are listed beside the real ones");
  // Switched off, the demo endpoint's models give way to the real ones.
  assert.equal((await api('PATCH', '/admin/endpoints/ep-demo', admin, { enabled: false })).status, 200);
  const real = (await api('GET', '/models', analyst)).json.items;
  assert.ok(!real.some((m) => m.id === 'vesk-large'), real.map((m) => m.id).join());

  // The thinking model streams its reasoning before the text.
  const conv = (await api('POST', '/conversations', analyst, {})).json.id;
  const r = await fetch(`${server.api}/chat`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${analyst}`, 'Content-Type': 'application/json', Accept: 'text/event-stream' },
    body: JSON.stringify({ conversation_id: conv, model: 'fake-think', content: 'Why is the sky blue?' }),
  });
  const stream = events(await r.text());
  const names = stream.map((e) => e.name);
  assert.ok(names.indexOf('reasoning_delta') < names.indexOf('text_delta'), names.join());
  const text = stream.filter((e) => e.name === 'text_delta').map((e) => e.data.delta).join('');
  assert.equal(text, 'Hello from fake-think! You asked: Why is the sky blue?');
  assert.equal(stream.find((e) => e.name === 'usage').data.endpoint_name, 'fake-node');
  assert.equal(fake.requests.at(-1).temperature, 0.1);

  // In the chat page the first healthy model answers.
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await sendMessage(page, 'Hello there');
    await answerDone(page);
    await page.getByText('Hello from fake-chat! You asked: Hello there').waitFor();
  } finally {
    await context.close();
  }
});

test('the setup status follows the endpoints and the settings', async () => {
  const before = (await api('GET', '/admin/status', admin)).json;
  assert.equal(before.default_model_set, false);
  const saved = await api('PATCH', '/admin/settings', admin, { default_model: 'fake-chat' });
  assert.equal(saved.status, 200, saved.text);
  const after = (await api('GET', '/admin/status', admin)).json;
  assert.equal(after.default_model_set, true);
  assert.equal(after.endpoints.state, 'ok');
  assert.equal((await api('GET', '/admin/status', analyst)).status, 403);
});
