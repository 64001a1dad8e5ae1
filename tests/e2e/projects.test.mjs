// A project's whole life in the browser against the stand-in: create it, give it instructions and a
// folder of files, start a chat in it that answers from both, then delete it and keep the chat unfiled.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { DEMO, STATE_TIMEOUT_MS, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, signedInPage, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
sharedServerAndBrowser((shared) => ({ server, browser } = shared));

const NAME = 'Liquidity review';
const INSTRUCTIONS = 'Quote the treasury memo before anything else.';

/** A small folder as the system's folder picker hands it over. */
function evidenceFolder() {
  const root = mkdtempSync(path.join(tmpdir(), 'brivan-project-'));
  const dir = path.join(root, 'evidence');
  mkdirSync(path.join(dir, 'notes'), { recursive: true });
  writeFileSync(path.join(dir, 'treasury-memo.md'), '# Treasury memo\n\nThe liquidity buffer stays above the floor of forty million.\n');
  writeFileSync(path.join(dir, 'notes', 'desk-limits.txt'), 'Desk limits are reviewed by the treasury committee every month.\n');
  return { root, dir };
}

async function api(token, method, url) {
  const r = await fetch(`${server.api}${url}`, { method, headers: { Authorization: `Bearer ${token}` } });
  assert.ok(r.ok, `${method} ${url}: ${r.status}`);
  return r.json();
}

test('a project is created, given instructions and files, chatted in, and deleted with its chat kept unfiled', async () => {
  const folder = evidenceFolder();
  const { context, page, token } = await signedInPage(browser, server, DEMO.analyst, '/projects');
  page.setDefaultTimeout(STATE_TIMEOUT_MS);
  try {
    await page.getByRole('heading', { name: 'Projects' }).waitFor();
    await page.getByRole('button', { name: 'Open Basel III Rollout' }).waitFor();
    await assertAccessible(page, 'projects list');

    // Create: a user without the administrator role is never offered a department; a blank name sends nothing.
    await page.getByRole('button', { name: 'New project' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'New project' });
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('Sharing').count(), 0);
    let creates = 0;
    page.on('request', (r) => { if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/v1/projects') creates += 1; });
    await dialog.getByRole('button', { name: 'Create project' }).click();
    await dialog.getByText('Name', { exact: true }).last().waitFor();
    assert.equal(creates, 0);
    await dialog.getByLabel('Name').fill(`  ${NAME} `);
    await dialog.getByLabel('Description').fill('Buffers and desk limits for the quarter.');
    await dialog.getByLabel('Name').press('Enter');
    await page.getByText('Project created').waitFor();
    await page.waitForFunction(() => /^#\/projects\/proj-/.test(location.hash));
    const projectId = decodeURIComponent(page.url().split('/projects/')[1]);
    await page.getByRole('heading', { name: NAME }).waitFor();
    await page.getByText('Personal', { exact: true }).waitFor();
    await page.getByText('No chats in this project yet').waitFor();
    await page.getByText('No files yet').waitFor();
    await assertAccessible(page, 'new project page');

    // Instructions: folded while empty; Save is offered only for a real change.
    await page.getByRole('button', { name: /Project instructions/ }).click();
    const editor = page.getByRole('textbox', { name: 'Project instructions' });
    const save = page.getByRole('button', { name: 'Save', exact: true });
    await editor.fill('   ');
    assert.equal(await save.isDisabled(), true);
    await editor.fill(INSTRUCTIONS);
    await save.click();
    await page.getByText('Instructions saved').waitFor();
    await page.locator('.project-instructions__preview', { hasText: INSTRUCTIONS }).waitFor();

    // Upload a folder through the toolbar and watch every file reach its final status.
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload folder' }).click();
    await (await chooser).setFiles(folder.dir);
    await page.getByText('Added 2 file(s)').waitFor();
    const evidence = page.getByRole('treeitem').filter({ has: page.getByText('evidence', { exact: true }) });
    await evidence.click();
    await page.getByRole('treeitem').filter({ has: page.getByText('notes', { exact: true }) }).click();
    for (const name of ['treasury-memo.md', 'desk-limits.txt']) {
      const row = page.getByRole('treeitem').filter({ has: page.getByText(name, { exact: true }) });
      await row.getByRole('img', { name: /^Ready · \d+ B$/ }).waitFor();
    }
    await assertAccessible(page, 'project page');

    // The first message starts a conversation filed in the project and opens it; the answer uses both.
    const composer = page.getByPlaceholder('Ask within this project…');
    await composer.fill('What does the treasury memo say about the liquidity buffer?');
    await composer.press('Enter');
    await page.waitForFunction(() => /^#\/chat\/./.test(location.hash));
    const conversationId = decodeURIComponent(page.url().split('/chat/')[1]);
    await page.getByText(`Following the project instructions: ${INSTRUCTIONS}`).waitFor();
    await page.getByRole('link', { name: 'treasury-memo.md' }).first().waitFor();
    const conversation = await api(token, 'GET', `/conversations/${encodeURIComponent(conversationId)}`);
    assert.equal(conversation.project_id, projectId);

    // Under the project in the sidebar, and in the project's recents.
    const sidebar = page.getByRole('complementary', { name: 'Workspace' });
    const sidebarProject = sidebar.getByRole('link', { name: NAME });
    await sidebarProject.waitFor();
    await sidebar.locator('.sb-row--nested', { hasText: conversation.title }).waitFor();
    await sidebarProject.click();
    await waitForRoute(page, `/projects/${projectId}`);
    const recents = page.getByRole('region', { name: 'Recents' });
    await recents.getByRole('button', { name: new RegExp(conversation.title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')) }).waitFor();

    // Delete: the project goes, the conversation stays, no longer filed.
    await page.getByRole('button', { name: 'Delete project' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete project' });
    await confirm.getByText(`Delete "${NAME}" and all of its files?`, { exact: false }).waitFor();
    await confirm.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('Project deleted').waitFor();
    await waitForRoute(page, '/projects');
    await sidebar.getByRole('link', { name: NAME }).waitFor({ state: 'detached' });
    await sidebar.locator('.sb-row:not(.sb-row--nested)', { hasText: conversation.title }).waitFor();
    const kept = await api(token, 'GET', `/conversations/${encodeURIComponent(conversationId)}`);
    assert.equal(kept.project_id, null);
    const gone = await fetch(`${server.api}/projects/${encodeURIComponent(projectId)}`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(gone.status, 404);
  } finally {
    await context.close();
    rmSync(folder.root, { recursive: true, force: true });
  }
});
