// Knowledge administration in the console against the stand-in server: a base made, filled and searched from
// the console, its embedding model falling behind the settings, and a reindex followed until it finishes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, route, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
let admin;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  admin = await apiLogin(server, DEMO.admin);
});

async function bases() {
  const r = await fetch(`${server.api}/kb`, { headers: { Authorization: `Bearer ${admin}` } });
  return (await r.json()).items;
}

test('a knowledge base is created, filled, reindexed after a model change, edited and deleted', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.admin, hash: '#/admin/knowledge' });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  try {
    await page.getByRole('heading', { level: 1, name: 'Knowledge bases' }).waitFor();
    await page.getByRole('button', { name: /Bank policies/ }).waitFor();
    await assertAccessible(page, 'knowledge list');

    await page.getByRole('button', { name: 'New knowledge base' }).click();
    const dialog = page.getByRole('dialog');
    const save = dialog.getByRole('button', { name: 'Save' });
    assert.equal(await save.isDisabled(), true, 'Save waits for a name');
    await dialog.getByLabel('Name').fill('  Lending manuals ');
    await dialog.getByLabel('Description').fill('How loans are priced.');
    await dialog.getByRole('checkbox', { name: 'Risk Management' }).check();
    await assertAccessible(page, 'create dialog');
    await save.click();
    await page.getByText('Knowledge base created').waitFor();
    await page.getByRole('heading', { level: 1, name: /Lending manuals/ }).waitFor();
    const created = (await bases()).find((b) => b.name === 'Lending manuals');
    assert.ok(created, 'the name is sent trimmed');
    assert.deepEqual(created.department_ids, ['dept-risk']);
    assert.equal(route(page), `/admin/knowledge/${created.id}`);
    assert.equal(await page.getByText(/Indexed with/).count(), 0, 'a new base needs no reindex');

    // Upload from the console's own browser, then find the text through the retrieval check.
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload', exact: true }).click();
    await (await chooser).setFiles([{ name: 'rates.txt', mimeType: 'text/plain', buffer: Buffer.from('Mortgage rates are reviewed every Tuesday by the pricing committee.') }]);
    const row = page.getByRole('treeitem', { name: /rates\.txt/ });
    await row.getByText('Ready').waitFor();
    await page.getByLabel('Retrieval check').fill('pricing committee');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.getByText(/Mortgage rates are reviewed/).waitFor();

    // Retrieval moves to another embedding model: the base now says it was indexed with the old one.
    await page.getByRole('tab', { name: 'Settings' }).click();
    const model = page.getByLabel('Embedding model');
    await model.fill('e5-large-v2');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Settings saved').waitFor();
    await page.goto(`${server.url}/#/admin/knowledge/${created.id}`);
    const warning = page.getByText('Indexed with bge-m3, while retrieval now runs on e5-large-v2.', { exact: false });
    await warning.waitFor();
    await assertAccessible(page, 'base page with the reindex warning');

    await page.getByRole('button', { name: 'Reindex' }).click();
    await page.getByText('Reindex started').waitFor();
    await page.getByText('Reindex finished').waitFor();
    await warning.waitFor({ state: 'detached' });
    await page.getByText('e5-large-v2', { exact: true }).waitFor();
    const after = (await bases()).find((b) => b.id === created.id);
    assert.equal(after.needs_reindex, false);
    assert.equal(after.embedding_model, 'e5-large-v2');
    assert.equal(after.status, 'ready');

    await page.getByRole('button', { name: 'Edit' }).click();
    await dialog.getByLabel('Name').waitFor();
    assert.equal(await dialog.getByLabel('Name').inputValue(), 'Lending manuals');
    assert.equal(await dialog.getByRole('checkbox', { name: 'Risk Management' }).isChecked(), true);
    await dialog.getByLabel('Name').fill('Lending handbook');
    await dialog.getByRole('checkbox', { name: 'Risk Management' }).uncheck();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Knowledge base updated').waitFor();
    await page.getByRole('heading', { level: 1, name: /Lending handbook/ }).waitFor();
    assert.deepEqual((await bases()).find((b) => b.id === created.id).department_ids, []);

    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Lending handbook?' });
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Knowledge base deleted').waitFor();
    await waitForRoute(page, '/admin/knowledge');
    assert.equal((await bases()).some((b) => b.id === created.id), false);
  } finally {
    await context.close();
  }
});

test('a base whose reindex fails to start keeps its warning and says why', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.admin, hash: '#/admin/knowledge/kb-policies' });
  try {
    await page.getByRole('heading', { level: 1, name: /Bank policies/ }).waitFor();
    await server.fault({ method: 'POST', path: '/api/v1/admin/kb/kb-policies/reindex', status: 409,
      body: { detail: 'A reindex of this knowledge base is already running' } });
    await page.getByRole('button', { name: 'Reindex' }).click();
    await page.getByText('Could not start the reindex').waitFor();
    await page.getByText('A reindex of this knowledge base is already running').waitFor();
    assert.equal(await page.getByText('Reindex started').count(), 0);
  } finally {
    await server.clearFaults();
    await context.close();
  }
});
