// A folder dropped from the file manager onto a folder row of a knowledge base's tree in the console of the
// desktop app: the shell intercepts the drop, lists the folder, and the page uploads every file
// below it into that row's folder with its paths kept.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, openRoute, pointerDrag, signedInDataHome, startDragSource, waitFor } from './lib.mjs';
import { DEMO, apiLogin, startServer } from '../e2e/lib.mjs';

const KB = 'kb-policies';

let server;
let app;
let source;
let dir;
let token;

async function api(method, p, body) {
  const r = await fetch(`${server.api}${p}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!r.ok) throw new Error(`${method} ${p}: ${r.status} ${await r.text()}`);
  return r.json();
}
const folders = async () => (await api('GET', `/kb/${KB}/folders`)).items;
const folderNamed = async (name, parentId) => (await folders()).find((f) => f.name === name && (f.parent_id ?? null) === parentId);
const documentsIn = async (folderId) => (await api('GET', `/kb/${KB}/documents?folder_id=${encodeURIComponent(folderId)}`)).items;

before(async () => {
  dir = mkdtempSync(path.join(os.tmpdir(), 'brivan-tree-drop-'));
  mkdirSync(path.join(dir, 'Docs/sub'), { recursive: true });
  writeFileSync(path.join(dir, 'Docs/a.txt'), 'Alpha travel rules for the desktop drop.');
  writeFileSync(path.join(dir, 'Docs/sub/b.txt'), 'Beta expense limits for the desktop drop.');
  server = await startServer();
  token = await apiLogin(server, DEMO.admin);
  await api('POST', `/admin/kb/${KB}/folders`, { name: 'Inbox', parent_id: null });
  app = await launchApp({ dataHome: await signedInDataHome(server, DEMO.admin) });
  source = await startDragSource([path.join(dir, 'Docs')]);
});

after(async () => {
  source?.kill();
  await app?.quit();
  await server?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a folder dropped from the file manager onto a folder row uploads its whole tree into that folder', async () => {
  await openRoute(app, `#/admin/knowledge/${KB}`);
  const rowCentre = () => app.exec(() => {
    const row = [...document.querySelectorAll('[role="treeitem"]')].find((r) => r.querySelector('.tree-row__name')?.textContent === 'Inbox');
    if (!row) return null;
    const box = row.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  });
  const centre = await waitFor(rowCentre, { timeoutMs: 30_000, what: 'the Inbox row' });
  const win = await app.windowRect();
  const inbox = await folderNamed('Inbox', null);

  // A loaded machine may miss the start of a drag: try again, as a person would.
  for (let attempt = 1; ; attempt++) {
    await pointerDrag(app, [150, 100], [win.x + centre.x, win.y + centre.y]);
    try {
      await waitFor(async () => !!(await folderNamed('Docs', inbox.id)), { timeoutMs: 20_000, what: 'the dropped folder' });
      break;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
  const docs = await folderNamed('Docs', inbox.id);
  const sub = await waitFor(() => folderNamed('sub', docs.id), { what: 'its subfolder' });
  const names = async (id) => (await documentsIn(id)).map((d) => d.filename ?? d.name).sort();
  assert.deepEqual(await waitFor(async () => { const n = await names(docs.id); return n.length ? n : null; }), ['a.txt']);
  assert.deepEqual(await waitFor(async () => { const n = await names(sub.id); return n.length ? n : null; }), ['b.txt']);
  // The page shows the new folder in the tree without a reload.
  await waitFor(() => app.exec(() => [...document.querySelectorAll('[role="treeitem"] .tree-row__name')].some((r) => r.textContent === 'Docs')),
    { timeoutMs: 20_000, what: 'the Docs row in the tree' });
});
