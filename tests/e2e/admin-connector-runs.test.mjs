// A connector whose share goes away during a sync, seen in the console: the run ends in error on the
// server, and the page shows the error on the connector and, in its history, the files it could not read.
// A local folder stands in for the file share (the server's --connector-folder-root).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, rm, utimes, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { DEMO, STATE_TIMEOUT_MS, apiLogin, launchBrowser, startServer } from './lib.mjs';
import { signedInPage } from './frame-helpers.mjs';

const LISTED_GATE = 'connector-listed';
const shared = {};
before(async () => {
  shared.root = await mkdtemp(path.join(os.tmpdir(), 'brivan-share-'));
  shared.folder = path.join(shared.root, 'finance', 'policies');
  await mkdir(shared.folder, { recursive: true });
  await writeFile(path.join(shared.folder, 'credit-policy.txt'), 'Collateral is valued every quarter.');
  await writeFile(path.join(shared.folder, 'overdrafts.md'), '# Overdrafts\nReviewed by treasury.');
  shared.server = await startServer(['--connector-folder-root', shared.root]);
  shared.browser = await launchBrowser();
  shared.token = await apiLogin(shared.server, DEMO.admin);
});
after(async () => {
  await shared.browser?.close();
  await shared.server?.stop();
  if (shared.root) await rm(shared.root, { recursive: true, force: true });
});

async function api(method, pathname, body) {
  const r = await fetch(`${shared.server.api}${pathname}`, {
    method,
    headers: { Authorization: `Bearer ${shared.token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await r.text();
  assert.ok(r.ok, `${method} ${pathname}: ${r.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** Waits for a state on the server: `check` answers it, or nothing yet. */
async function until(check) {
  const deadline = Date.now() + STATE_TIMEOUT_MS;
  for (;;) {
    const value = await check();
    if (value) return value;
    assert.ok(Date.now() < deadline, 'the server never reached the awaited state');
    await new Promise((r) => setTimeout(r, 50));
  }
}

const finishedRun = (id) => until(async () => {
  const [run] = (await api('GET', `/admin/connectors/${id}/runs`)).items;
  return run && run.status !== 'running' ? run : null;
});

test('a sync whose share goes away ends in error, shown on the connector and in its history', async () => {
  const connector = await api('POST', '/admin/connectors', {
    kind: 'smb', name: 'Finance share', kb_id: 'kb-policies', host: 'local', share: 'finance', path: '/policies/',
    schedule_minutes: 0, delete_missing: true,
  });
  await api('POST', `/admin/connectors/${connector.id}/sync`);
  assert.equal((await finishedRun(connector.id)).status, 'ok');

  // One file changes; the folder goes once the crawl has listed it, before that file is read.
  const changed = path.join(shared.folder, 'credit-policy.txt');
  await writeFile(changed, 'Collateral is valued every month.');
  const later = new Date(Date.now() + 10_000);
  await utimes(changed, later, later);
  await shared.server.fault({ path: '/__no-request-has-this-path__', hold: LISTED_GATE });
  await api('POST', `/admin/connectors/${connector.id}/sync`);
  await until(async () => (await shared.server.gateWaiting(LISTED_GATE)) === 1);
  await rm(shared.folder, { recursive: true, force: true });
  await shared.server.openGate(LISTED_GATE);
  const run = await finishedRun(connector.id);
  assert.equal(run.status, 'error');
  assert.match(run.error, /\\\\local\\finance\\policies\\credit-policy\.txt/);

  const { context, page } = await signedInPage(shared.browser, shared.server, DEMO.admin, '/admin/connectors');
  try {
    const row = page.getByRole('row', { name: /Finance share/ });
    await row.getByText('error', { exact: true }).waitFor();
    await row.getByText(run.error).waitFor();
    await row.click();
    const sheet = page.getByRole('dialog');
    const failed = sheet.getByRole('row', { name: /0 added, 0 updated, 0 deleted, 1 skipped, 1 failed/ });
    await failed.waitFor();
    await failed.getByText(run.error).waitFor();
    await sheet.getByText('2 added, 0 updated, 0 deleted, 0 skipped', { exact: true }).waitFor();
    // Nothing left the knowledge base.
    const docs = await api('GET', '/kb/kb-policies/documents?folder_id=');
    assert.ok(docs.items.some((d) => d.filename === 'overdrafts.md'), JSON.stringify(docs.items));
  } finally {
    await context.close();
  }
});
