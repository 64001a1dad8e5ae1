// Audit, retention and connectors in the console against the stand-in server: the audit log's filters,
// paging, export and chain verification; a retention policy saved and run; a connector created, tested
// and synced from a local folder that stands in for the file share (the server's --connector-folder-root).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { DEMO, apiLogin, launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, signedInPage, waitForRoute } from './frame-helpers.mjs';

const shared = {};
before(async () => {
  shared.root = await mkdtemp(path.join(os.tmpdir(), 'brivan-share-'));
  await mkdir(path.join(shared.root, 'finance', 'policies', 'archive'), { recursive: true });
  await writeFile(path.join(shared.root, 'finance', 'policies', 'credit-policy.txt'), 'Collateral is valued every quarter.');
  await writeFile(path.join(shared.root, 'finance', 'policies', 'overdrafts.md'), '# Overdrafts\nReviewed by treasury.');
  await writeFile(path.join(shared.root, 'finance', 'policies', 'archive', 'old.txt'), 'Superseded.');
  shared.server = await startServer(['--connector-folder-root', shared.root]);
  shared.browser = await launchBrowser();
});
after(async () => {
  await shared.browser?.close();
  await shared.server?.stop();
  if (shared.root) await rm(shared.root, { recursive: true, force: true });
});

const asAdmin = (hash) => signedInPage(shared.browser, shared.server, DEMO.admin, hash);
const toast = (page, text) => page.locator('[data-sonner-toast]', { hasText: text }).first();
const hashParams = (page) => new URLSearchParams(new URL(page.url()).hash.split('?')[1] ?? '');
// Reads through the page's own session: signing in again would add audit entries of its own.
const adminGet = async (token, pathname) => {
  const r = await fetch(`${shared.server.api}${pathname}`, { headers: { Authorization: `Bearer ${token}` } });
  return r.json();
};

test('the audit log filters, pages, exports and verifies its chain', async () => {
  // Enough entries for two pages, some of them refused sign-ins.
  for (let i = 0; i < 52; i += 1) await apiLogin(shared.server, DEMO.analyst);
  for (let i = 0; i < 3; i += 1) {
    await fetch(`${shared.server.api}/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'analyst', password: 'nope' }),
    });
  }
  const { context, page, token } = await asAdmin('/admin/audit');
  try {
    const table = page.getByRole('table', { name: 'Audit entries' });
    await table.waitFor();
    const { total } = await adminGet(token, '/admin/audit?limit=1');
    await page.getByText(`1–50 of ${total}`).waitFor();
    await assertAccessible(page, 'audit page');

    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText(`51–${total} of ${total}`).waitFor();
    assert.equal(hashParams(page).get('offset'), '50');
    assert.equal(await page.getByRole('button', { name: 'Previous' }).isEnabled(), true);

    // Choosing a kind returns to the first page and shows only that kind.
    await page.getByLabel('Kind').selectOption('login_failed');
    await page.getByText('1–3 of 3').waitFor();
    assert.equal(hashParams(page).get('offset'), null);
    assert.equal(hashParams(page).get('kind'), 'login_failed');
    assert.deepEqual(await table.locator('tbody tr td:nth-child(3)').allInnerTexts(), ['login_failed', 'login_failed', 'login_failed']);

    await page.getByLabel('Search').fill('no entry says this');
    await page.getByRole('heading', { name: 'Nothing recorded' }).waitFor();
    await page.getByLabel('Search').fill('');
    await table.waitFor();

    // An entry opens with its particulars.
    await table.locator('tbody tr').first().click();
    const sheet = page.getByRole('dialog');
    await sheet.getByText('Entry id').waitFor();
    await sheet.getByText('"username": "analyst"').waitFor();
    await assertAccessible(page, 'audit entry sheet');
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });

    // The export ignores the kind filter: every entry, one JSON object per line, chained.
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export JSONL' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^brivan-audit-\d{4}-\d{2}-\d{2}\.jsonl$/);
    const lines = (await readFile(await file.path(), 'utf8')).trim().split('\n').map((l) => JSON.parse(l));
    assert.ok(lines.length >= total, `${lines.length} lines for ${total} entries`);
    assert.ok(lines.some((l) => l.kind === 'login') && lines.some((l) => l.kind === 'login_failed'));
    for (let i = 1; i < lines.length; i += 1) assert.equal(lines[i].prev_hash, lines[i - 1].hash);
    // The export records itself, and every line carries the head of the chain as it then was: that entry.
    const last = lines.at(-1);
    assert.equal(last.details.action, 'admin.audit.export');
    for (const l of lines) assert.deepEqual(l.head, { seq: last.seq, hash: last.hash });
    await toast(page, 'Export downloaded').waitFor();

    await page.getByText('Not verified in this session.').waitFor();
    const verify = page.getByRole('button', { name: 'Verify chain' });
    await verify.click();
    await page.getByText(/Chain intact — \d+ entries checked\./).waitFor();
    await page.getByText('Last hash').waitFor();
    const headLine = page.getByText(/^Chain head: entry \d+/);
    const seq = Number((await headLine.innerText()).match(/entry (\d+)/)[1]);
    assert.ok(seq >= last.seq, `head ${seq} after the export's ${last.seq}`);
    // The head noted from the export is given back: the chain still reaches it.
    await page.getByLabel('Earlier head: entry').fill(String(last.seq));
    await page.getByLabel('Earlier head: hash').fill(last.hash);
    await verify.click();
    await page.getByText(`The earlier head, entry ${last.seq}, is still on the chain.`).waitFor();
    await assertAccessible(page, 'audit page, verified');
  } finally {
    await context.close();
  }
});

test('a retention policy is saved and a run is started by hand', async () => {
  const { context, page, token } = await asAdmin('/admin/compliance');
  try {
    const policies = page.getByRole('table', { name: 'Retention policies' });
    await policies.waitFor();
    await page.getByText('No run recorded yet.').waitFor();
    await assertAccessible(page, 'compliance page');
    // The workspace default exists even though the server has none stored yet.
    const conversations = page.getByLabel('Conversations (days) — Workspace default');
    await conversations.fill('400');
    await page.getByLabel('Add department policy', { exact: true }).selectOption({ label: 'Risk Management' });
    await page.getByRole('button', { name: 'Add department policy' }).click();
    await page.getByLabel('Attachments (days) — Risk Management').fill('30');
    await page.getByRole('button', { name: 'Save policies' }).click();
    await toast(page, 'Retention policies saved').waitFor();
    const saved = await adminGet(token, '/admin/retention/policies');
    assert.deepEqual(saved.items.map((p) => [p.department_id, p.conversations_days, p.attachments_days]),
      [[null, 400, 0], ['dept-risk', 0, 30]]);

    // The run asks first, saying what the saved policies would remove now; nothing has gone yet.
    await page.getByRole('button', { name: 'Run now' }).click();
    const confirm = page.getByRole('dialog', { name: 'Run retention now?' });
    await confirm.getByText('Deleted data cannot be restored.').waitFor();
    assert.match(await confirm.innerText(), /Conversations\s*0/);
    assert.deepEqual((await adminGet(token, '/admin/retention/runs')).items, []);
    await confirm.getByRole('button', { name: 'Run now' }).click();
    await toast(page, 'Retention run started').waitFor();
    const runs = page.getByRole('table', { name: 'Recent retention runs' });
    await runs.getByText('ok', { exact: true }).waitFor();
  } finally {
    await context.close();
  }
});

test('a connector is created, tested and synced, and its documents reach the knowledge base', async () => {
  const { context, page, token } = await asAdmin('/admin/connectors');
  try {
    await page.getByRole('heading', { name: 'No connectors' }).waitFor();
    await assertAccessible(page, 'connectors, empty');
    await page.getByRole('button', { name: 'New connector' }).first().click();
    const sheet = page.getByRole('dialog');
    const save = sheet.getByRole('button', { name: 'Save' });
    await sheet.getByLabel('Name', { exact: true }).fill('Finance share');
    assert.equal(await save.isEnabled(), false, 'no knowledge base, host or share yet');
    await sheet.getByLabel('Knowledge base').selectOption({ label: 'Bank policies' });
    await sheet.getByLabel('Host').fill('local');
    await sheet.getByLabel('Share', { exact: true }).fill('finance');
    await sheet.getByLabel('Path in the share').fill('/policies/');
    await sheet.getByLabel('Sync every (minutes)').fill('0');
    await sheet.getByLabel('Exclude patterns').fill('archive/**\r\n\r\n');
    // Checked once Save has finished fading in from its disabled look.
    await page.waitForFunction((el) => !el.disabled && getComputedStyle(el).opacity === '1', await save.elementHandle());
    await assertAccessible(page, 'connector sheet');
    await save.click();
    await toast(page, 'Connector created').waitFor();
    await sheet.waitFor({ state: 'detached' });

    const row = page.getByRole('row', { name: /Finance share/ });
    await row.getByText('\\\\local\\finance\\policies').waitFor();
    await row.getByText('Manual').waitFor();
    await row.getByText('never run').waitFor();

    await row.getByRole('button', { name: 'Test Finance share' }).click();
    await toast(page, 'Share reachable').waitFor();
    await toast(page, 'First entries: archive/, credit-policy.txt, overdrafts.md').waitFor();

    await row.getByRole('button', { name: 'Sync now: Finance share' }).click();
    await toast(page, 'Sync started').waitFor();
    // The run ends on the server; a reload shows its outcome and counts.
    const [connector] = (await adminGet(token, '/admin/connectors')).items;
    for (;;) {
      const { items } = await adminGet(token, `/admin/connectors/${connector.id}/runs`);
      if (items[0]?.status !== 'running') break;
      await new Promise((r) => setTimeout(r, 100));
    }
    await page.reload();
    await row.getByText('ok', { exact: true }).waitFor();
    await row.click();
    await sheet.getByText('2 added, 0 updated, 0 deleted, 0 skipped').waitFor();
    await sheet.getByRole('button', { name: 'Test', exact: true }).click();
    await sheet.getByText('Share reachable').waitFor();
    await assertAccessible(page, 'connector sheet with history');
    await page.keyboard.press('Escape');

    await page.evaluate(() => { location.hash = '#/knowledge/kb-policies'; });
    await waitForRoute(page, '/knowledge/kb-policies');
    await page.getByText('credit-policy.txt').first().waitFor();
    await page.getByText('overdrafts.md').first().waitFor();
    assert.equal(await page.getByText('old.txt').count(), 0);
  } finally {
    await context.close();
  }
});
