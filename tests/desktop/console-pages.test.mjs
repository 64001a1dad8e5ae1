// The workspace and console pages in the desktop web view: each section an administrator opens draws
// its own page (heading, no failure notice) from the embedded assets, and a project made here opens
// and answers from its files.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT, launchApp, openRoute, signedInDataHome, waitFor } from './lib.mjs';
import { DEMO, startServer } from '../e2e/lib.mjs';

const catalog = (ns) => JSON.parse(readFileSync(path.join(ROOT, `web/i18n/locales/en/${ns}.json`), 'utf8'));
const admin = catalog('admin');
const projects = catalog('projects');
const chat = catalog('chat');

let server;
let app;

before(async () => {
  server = await startServer();
  app = await launchApp({ dataHome: await signedInDataHome(server, DEMO.admin) });
});
after(async () => {
  await app?.quit();
  await server?.stop();
});

/**
 * Opens `hash` and waits until the page's main heading matches `expected` (a string or a pattern);
 * resolves to the last heading seen, so a wrong page fails with what it showed instead.
 */
async function openPage(hash, expected) {
  await openRoute(app, hash);
  const matches = (text) => (typeof expected === 'string' ? text === expected : expected.test(text));
  let heading = '';
  await waitFor(async () => {
    heading = await app.exec(() => document.querySelector('h1')?.textContent.trim() ?? '');
    return matches(heading);
  }, { timeoutMs: 20_000, what: `${expected} on ${hash}` }).catch(() => {});
  return heading;
}

const SECTIONS = [
  ['#/admin/setup', admin.setup.title],
  ['#/admin/endpoints', 'Endpoints & models'],
  ['#/admin/skills', admin.skills.title],
  ['#/admin/knowledge', admin.knowledge.list.title],
  ['#/admin/users', admin.users.title],
  ['#/admin/departments', admin.departments.title],
  ['#/admin/security', admin.security.title],
  ['#/admin/audit', admin.audit.title],
  ['#/admin/compliance', admin.compliance.title],
  ['#/admin/connectors', admin.connectors.title],
  ['#/admin/usage', admin.usage.title],
  ['#/admin/server', admin.server.title],
  ['#/admin/settings', admin.settings.title],
];

test('every console section draws its own page in the desktop app', async () => {
  for (const [hash, title] of SECTIONS) {
    assert.equal(await openPage(hash, title), title, hash);
    const failure = await app.exec(() => [...document.querySelectorAll('[role="alert"]')].map((e) => e.textContent).join(' | '));
    assert.equal(failure, '', `${hash} shows a failure`);
  }
});

test('a project created in the desktop app opens on its own page', async () => {
  assert.equal(await openPage('#/projects', projects.title), projects.title);
  await app.exec((label) => [...document.querySelectorAll('main button')].find((b) => b.textContent.trim() === label).click(), projects.create);
  await waitFor(() => app.exec(() => !!document.querySelector('[role="dialog"] input')), { what: 'the create dialog' });
  const el = await app.wd('POST', app.s('/element'), { using: 'css selector', value: '[role="dialog"] input' });
  await app.wd('POST', app.s(`/element/${el['element-6066-11e4-a52e-4f735466cecf']}/value`), { text: 'Desktop plans' });
  await app.exec(() => document.querySelector('[role="dialog"] form')?.requestSubmit());
  await waitFor(async () => /#\/projects\/[^/]+$/.test(await app.url()), { timeoutMs: 15_000, what: 'the new project page' });
  assert.match(await openPage(await app.exec(() => location.hash), /^Desktop plans/), /^Desktop plans/);

  // A question asked from the project's composer becomes a conversation answered from the project.
  const box = await app.wd('POST', app.s('/element'), { using: 'css selector', value: 'main textarea' });
  await app.wd('POST', app.s(`/element/${box['element-6066-11e4-a52e-4f735466cecf']}/value`), { text: 'What is in these plans?\uE007' });
  await waitFor(async () => /#\/chat\/[^/]+$/.test(await app.url()), { timeoutMs: 20_000, what: 'the new conversation' });
  await waitFor(() => app.exec((label) => document.body.innerText.includes(label), chat.tool.names.project_search),
    { timeoutMs: 30_000, what: 'the project search in the answer' });
});
