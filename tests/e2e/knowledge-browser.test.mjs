// Knowledge bases in the browser against the stand-in: browsing, retrieval check, viewer, and the
// console's editable browser (folder-tree drops, moves with rollback, folder delete).
import test from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, apiLogin, sharedServerAndBrowser } from './lib.mjs';
import { signedInPage } from './frame-helpers.mjs';

const KB = 'kb-policies';
const BASE = `/knowledge/${KB}`;
const ADMIN_BASE = `/admin/knowledge/${KB}`;
const SETTLE_MS = 90_000; // ingestion runs on the server's worker; the page polls every 3 s meanwhile

let server;
let browser;
let adminToken;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  adminToken = await apiLogin(server, DEMO.admin);
});

async function adminApi(method, path, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${adminToken}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
  return r.status === 204 ? null : r.json().catch(() => null);
}

async function folderId(name, parentId = null) {
  const { items } = await adminApi('GET', `/kb/${KB}/folders`);
  return items.find((f) => f.name === name && (f.parent_id ?? null) === parentId)?.id;
}

async function makeFolder(name, parentId = null) {
  await adminApi('POST', `/admin/kb/${KB}/folders`, { name, parent_id: parentId });
  const id = await folderId(name, parentId);
  assert.ok(id, `folder ${name} was created`);
  return id;
}

async function uploadText(files, rootFolderId) {
  const form = new FormData();
  for (const [path, text] of files) {
    form.append('files[]', new Blob([text], { type: 'text/plain' }), path.split('/').pop());
    form.append('paths[]', path);
  }
  if (rootFolderId) form.append('root_folder_id', rootFolderId);
  const r = await fetch(`${server.api}/admin/kb/${KB}/documents`, { method: 'POST', headers: { Authorization: `Bearer ${adminToken}` }, body: form });
  if (!r.ok) throw new Error(`upload: ${r.status} ${await r.text()}`);
  return r.json();
}

const treeRow = (page, name) => page.getByRole('treeitem').filter({ has: page.getByText(name, { exact: true }) });

/**
 * Drops files on an element the way the operating system would: a drop whose items expose file-system
 * entries (folders read in batches). `tree` is { name: text | subtree }.
 */
async function dropTree(page, target, tree) {
  const handle = await target.elementHandle();
  await page.evaluate(([el, tree]) => {
    const fileEntry = (name, text) => ({
      isFile: true, isDirectory: false, name,
      file: (ok) => setTimeout(() => ok(new File([text], name, { type: 'text/plain' }))),
    });
    const dirEntry = (name, content) => {
      const children = Object.entries(content).map(([n, v]) => (typeof v === 'string' ? fileEntry(n, v) : dirEntry(n, v)));
      return {
        isFile: false, isDirectory: true, name,
        createReader() {
          let at = 0;
          return { readEntries: (ok) => setTimeout(() => { ok(children.slice(at, at + 2)); at += 2; }) };
        },
      };
    };
    const items = Object.entries(tree).map(([n, v]) => ({
      kind: 'file',
      getAsFile: () => (typeof v === 'string' ? new File([v], n) : null),
      webkitGetAsEntry: () => (typeof v === 'string' ? fileEntry(n, v) : dirEntry(n, v)),
    }));
    const dataTransfer = { types: ['Files'], items, files: [], dropEffect: 'none', getData: () => '' };
    for (const type of ['dragenter', 'dragover', 'drop']) {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: dataTransfer });
      el.dispatchEvent(event);
    }
  }, [handle, tree]);
}

test('a user browses the bases they may read, checks retrieval and opens a ready document', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/knowledge');
  try {
    await page.getByRole('heading', { name: 'Knowledge' }).waitFor();
    await page.getByRole('button', { name: /Bank policies/ }).click();
    await page.waitForFunction((want) => location.hash === `#${want}`, BASE);
    await page.getByRole('tree', { name: 'Documents and folders' }).waitFor();
    // Read-only for a user: no toolbar, no edits.
    assert.equal(await page.getByRole('button', { name: 'Upload folder' }).count(), 0);

    const search = page.getByRole('textbox', { name: 'Retrieval check' });
    await search.fill('Risk committee');
    await page.getByRole('button', { name: 'Search' }).click();
    const hit = page.locator('.kb-hit').first();
    await hit.waitFor();
    assert.match(await hit.locator('.kb-hit__score').innerText(), /^\d\.\d{3}$/);
    assert.match(await hit.innerText(), /Risk committee/i);

    await search.fill('zqxj wvkp');
    await page.getByRole('button', { name: 'Search' }).click();
    await page.getByText('Nothing in this knowledge base matched “zqxj wvkp”.').waitFor();

    await treeRow(page, 'meeting-notes.txt').click();
    const dialog = page.getByRole('dialog', { name: 'meeting-notes.txt' });
    await dialog.getByText(/Risk committee — 14 November/).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  } finally {
    await context.close();
  }
});

test('an administrator drops a folder tree onto a folder row; skips are explained and statuses settle', async () => {
  const target = await makeFolder('Inbox');
  const { context, page } = await signedInPage(browser, server, DEMO.admin, BASE);
  try {
    // The user-side page is read-only for an administrator too: editing lives in the console.
    await treeRow(page, 'Inbox').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Upload folder' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Delete folder Inbox' }).count(), 0);
    await page.evaluate((hash) => { location.hash = hash; }, `#${ADMIN_BASE}`);
    await page.getByRole('button', { name: 'Upload folder' }).waitFor();

    // The form each upload request carries, as the page hands it to the network.
    await page.evaluate(() => {
      window.__uploads = [];
      const send = window.fetch;
      window.fetch = (input, init) => {
        if (init?.body instanceof FormData) {
          window.__uploads.push([...init.body.entries()].map(([k, v]) => `${k}=${typeof v === 'string' ? v : v.name}`));
        }
        return send(input, init);
      };
    });
    const inbox = treeRow(page, 'Inbox');
    await inbox.waitFor();
    await dropTree(page, inbox, {
      Docs: {
        'a.txt': 'Alpha quarterly liquidity memo.',
        sub: { 'b.txt': 'Beta counterparty exposure note.' },
        node_modules: { 'x.js': 'module.exports = 1;' },
        'yarn.lock': 'lockfile',
        'empty.txt': '',
        // Passes every client rule but names no place in the tree: the server refuses it.
        '..': 'escape attempt',
      },
    });

    // The skip summary lists the client's skips first, then the server's, each with its reason.
    const summary = page.getByText('Skipped 4 file(s) — why?');
    await summary.waitFor({ timeout: 30_000 });
    await summary.click();
    for (const line of [/Docs\/node_modules\/x\.js — inside node_modules\/, never indexed/, /Docs\/yarn\.lock — generated or lock file/,
      /Docs\/empty\.txt — empty file/, /Docs\/\.\. — \S/]) {
      await page.getByText(line).waitFor();
    }
    const listed = await page.locator('.upload-skips__path').allInnerTexts();
    assert.deepEqual(listed, ['Docs/node_modules/x.js', 'Docs/yarn.lock', 'Docs/empty.txt', 'Docs/..']);
    await page.getByText('Uploaded 2 file(s)').waitFor();

    const uploads = await page.evaluate(() => window.__uploads);
    assert.equal(uploads.length, 1);
    const fields = uploads[0];
    assert.deepEqual(fields, ['files[]=a.txt', 'paths[]=Docs/a.txt', 'files[]=b.txt', 'paths[]=Docs/sub/b.txt', 'files[]=..',
      'paths[]=Docs/..', `root_folder_id=${target}`]);

    // The target was expanded; the server created Docs and Docs/sub below it.
    await treeRow(page, 'Docs').click();
    await treeRow(page, 'sub').click();
    for (const name of ['a.txt', 'b.txt']) {
      await treeRow(page, name).getByText('Ready', { exact: true }).waitFor({ timeout: SETTLE_MS });
    }
    assert.equal(await treeRow(page, 'Inbox').locator('.tree-row__count').innerText(), '2');
  } finally {
    await context.close();
  }
});

test('dragging a document onto a folder moves it at once; a refused move puts it back', async () => {
  const archive = await makeFolder('Archive');
  await uploadText([['drag-me.txt', 'A document to move around.']], null);
  const { context, page } = await signedInPage(browser, server, DEMO.admin, ADMIN_BASE);
  try {
    const doc = treeRow(page, 'drag-me.txt');
    await doc.waitFor();
    await server.fault({ path: `/api/v1/admin/kb/${KB}/move`, method: 'POST', status: 409, body: { detail: 'The folder is being reorganised' } });
    await doc.dragTo(treeRow(page, 'Archive'));
    await page.getByText('Could not move it').waitFor();
    await page.getByText('The folder is being reorganised').waitFor();
    await doc.waitFor(); // back at the root

    await doc.dragTo(treeRow(page, 'Archive'));
    await page.getByText('Moved', { exact: true }).waitFor();
    await doc.waitFor({ state: 'detached' });
    const { items } = await adminApi('GET', `/kb/${KB}/documents?folder_id=${archive}`);
    assert.deepEqual(items.map((d) => d.filename), ['drag-me.txt']);
    await treeRow(page, 'Archive').click();
    await doc.waitFor();
  } finally {
    await context.close();
  }
});

test('deleting a folder that keeps its contents moves them up to the parent', async () => {
  const temp = await makeFolder('Temp');
  const inner = await makeFolder('Inner', temp);
  await uploadText([['direct.txt', 'Directly in Temp.']], temp);
  await uploadText([['deep.txt', 'Below Temp.']], inner);
  const { context, page } = await signedInPage(browser, server, DEMO.admin, ADMIN_BASE);
  try {
    const row = treeRow(page, 'Temp');
    await row.hover();
    await row.getByRole('button', { name: 'Delete folder Temp' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete “Temp”?' });
    await dialog.getByText('The subfolders and 2 document(s) go with it — chunks and stored files included.').waitFor();
    await dialog.getByText('Its subfolders and 1 document(s) move up to the parent; only this folder disappears.').waitFor();
    await dialog.getByRole('radio', { name: /Keep the contents/ }).check();
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Folder deleted; 1 folder(s) and 1 document(s) moved up').waitFor();
    await row.waitFor({ state: 'detached' });
    await treeRow(page, 'Inner').waitFor();
    await treeRow(page, 'direct.txt').waitFor();
  } finally {
    await context.close();
  }
});
