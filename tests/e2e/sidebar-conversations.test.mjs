// The sidebar against the stand-in server: grouping, rename, delete, project folding, navigation.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';

let server;
let browser;
let token;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  token = await apiLogin(server, DEMO.analyst);
});

async function call(method, path, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
  return r.status === 204 ? null : r.json();
}

/** Headings and conversation titles of the list, in the order drawn. */
function listOrder(page) {
  return page.$$eval('.sb-list__row', (rows) => rows.map((r) => r.textContent.trim()));
}

const row = (page, title) => page.locator('.sb-row', { has: page.getByRole('link', { name: title, exact: true }) });

async function openActions(page, title) {
  const r = row(page, title);
  await r.hover();
  await r.getByRole('button', { name: 'Conversation actions' }).click();
}

test('a conversation created elsewhere is listed under Today, newest first', async () => {
  await call('POST', '/conversations', { title: 'Quarterly numbers' });
  await call('POST', '/conversations', { title: 'Vendor contract review' });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.getByRole('link', { name: 'Vendor contract review', exact: true }).waitFor();
    const order = await listOrder(page);
    const today = order.indexOf('Today');
    assert.ok(today >= 0, `no Today heading in ${JSON.stringify(order)}`);
    const newer = order.indexOf('Vendor contract review');
    const older = order.indexOf('Quarterly numbers');
    assert.ok(today < newer && newer < older, JSON.stringify(order));
    assert.ok(order.slice(today + 1, older).every((t) => !['Yesterday', 'Previous 7 days', 'Older'].includes(t)));
  } finally {
    await context.close();
  }
});

test('rename commits a changed title and sends nothing for blanks or the same title', async () => {
  const conv = await call('POST', '/conversations', { title: 'Draft memo' });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  const patches = [];
  page.on('request', (req) => { if (req.method() === 'PATCH') patches.push(req.postDataJSON()); });
  try {
    await page.getByRole('link', { name: 'Draft memo', exact: true }).waitFor();

    await openActions(page, 'Draft memo');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: 'Conversation title' });
    await field.fill('   ');
    await field.press('Enter');
    await openActions(page, 'Draft memo');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await field.fill(' Draft memo ');
    await field.blur();
    await openActions(page, 'Draft memo');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await field.fill('Changed');
    await field.press('Escape');
    assert.deepEqual(patches, []);

    await openActions(page, 'Draft memo');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await field.fill('  Final memo  ');
    await field.press('Enter');
    await page.getByRole('link', { name: 'Final memo', exact: true }).waitFor();
    assert.deepEqual(patches, [{ title: 'Final memo' }]);
    assert.equal((await call('GET', `/conversations/${conv.id}`)).title, 'Final memo');
  } finally {
    await context.close();
  }
});

test('deleting the open conversation leads to /chat; deleting another keeps the address', async () => {
  const open = await call('POST', '/conversations', { title: 'Open one' });
  await call('POST', '/conversations', { title: 'Other one' });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: `#/chat/${open.id}` });
  try {
    await page.getByRole('link', { name: 'Other one', exact: true }).waitFor();
    await openActions(page, 'Other one');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete conversation?' });
    await dialog.getByText('“Other one” and its messages are removed for good.').waitFor();
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('link', { name: 'Other one', exact: true }).waitFor({ state: 'detached' });
    assert.ok(page.url().endsWith(`#/chat/${open.id}`), page.url());

    await openActions(page, 'Open one');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await page.getByRole('dialog', { name: 'Delete conversation?' }).getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL((u) => u.hash === '#/chat');
    await page.getByRole('link', { name: 'Open one', exact: true }).waitFor({ state: 'detached' });
    const left = (await call('GET', '/conversations')).items.map((c) => c.id);
    assert.ok(!left.includes(open.id));
  } finally {
    await context.close();
  }
});

test('a folded project stays folded after a reload', async () => {
  // The seed files conv-basel-gap under proj-basel and leaves no project empty of the analyst's.
  const project = (await call('GET', '/projects')).items.find((p) => p.id === 'proj-basel');
  const filedTitle = (await call('GET', '/conversations/conv-basel-gap')).title || 'Untitled';
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    const filed = page.getByRole('link', { name: filedTitle, exact: true });
    await filed.waitFor();
    await page.getByRole('button', { name: `Hide conversations in ${project.name}` }).click();
    await filed.waitFor({ state: 'detached' });
    await page.reload();
    await page.getByRole('button', { name: `Show conversations in ${project.name}` }).waitFor();
    assert.equal(await filed.count(), 0);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('brivan-sidebar-projects')));
    assert.deepEqual(stored, { state: { folded: { 'proj-basel': true } }, version: 0 });
    await page.getByRole('button', { name: `Show conversations in ${project.name}` }).click();
    await filed.waitFor();
  } finally {
    await context.close();
  }
});

test('"Admin" shows only for an administrator; initials and role in the account menu', async () => {
  for (const [who, admin] of [[DEMO.analyst, false], [DEMO.admin, true]]) {
    const { context, page } = await openApp(browser, server, { who, hash: '#/chat' });
    try {
      const nav = page.getByRole('navigation', { name: 'Workspace' });
      await nav.getByRole('link', { name: 'Skills' }).waitFor();
      assert.equal(await nav.getByRole('link', { name: 'Admin' }).count(), admin ? 1 : 0, who.username);
      const avatar = await page.locator('.sb-avatar').textContent();
      assert.match(avatar, /^[A-ZА-ЯԱ-Ֆ?]{1,2}$/u);
    } finally {
      await context.close();
    }
  }
});

test('the sidebar collapses to icons and remembers it; the account menu signs out to /login', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    await page.waitForFunction(() => document.querySelector('.sb')?.getBoundingClientRect().width === 56);
    await page.reload();
    await page.getByRole('button', { name: 'Expand sidebar' }).waitFor();
    assert.equal(await page.locator('.sb-list').count(), 0);
    await page.getByRole('button', { name: 'Expand sidebar' }).click();
    await page.waitForFunction(() => document.querySelector('.sb')?.getBoundingClientRect().width === 264);

    await page.getByRole('button', { name: 'User menu' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.waitForURL((u) => u.hash === '#/login');
  } finally {
    await context.close();
  }
});

test('change password checks its fields before asking the server', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  const posts = [];
  page.on('request', (req) => { if (req.url().endsWith('/auth/change-password')) posts.push(req.postDataJSON()); });
  try {
    await page.getByRole('button', { name: 'User menu' }).click();
    await page.getByRole('menuitem', { name: 'Change password' }).click();
    const dialog = page.getByRole('dialog', { name: 'Change password' });
    await dialog.getByLabel('New password', { exact: true }).fill('x');
    await dialog.getByLabel('New password', { exact: true }).press('Enter');
    await dialog.getByText('Both the current and the new password are required.').waitFor();
    await dialog.getByLabel('Current password').fill('wrong-password');
    await dialog.getByLabel('Confirm new password').fill('y');
    await dialog.getByLabel('Confirm new password').press('Enter');
    await dialog.getByText('The new password and its confirmation do not match.').waitFor();
    assert.deepEqual(posts, []);
    await dialog.getByLabel('Confirm new password').fill('x');
    await dialog.getByLabel('Confirm new password').press('Enter');
    await dialog.getByText('The current password is incorrect').waitFor();
    assert.deepEqual(posts, [{ old_password: 'wrong-password', new_password: 'x' }]);
    assert.ok(page.url().endsWith('#/chat'), 'still signed in');
  } finally {
    await context.close();
  }
});

test('on a narrow screen the sidebar is a full drawer that closes on navigation, whatever the collapse preference', async () => {
  await call('POST', '/conversations', { title: 'Pocket question' });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/skills', viewport: { width: 390, height: 760 } });
  try {
    await page.evaluate(() => localStorage.setItem('brivan-ui', JSON.stringify({ state: { sidebarCollapsed: true }, version: 0 })));
    await page.reload();
    await page.getByRole('button', { name: 'Open menu' }).click();
    const drawer = page.getByRole('dialog', { name: 'Workspace' });
    await drawer.getByRole('button', { name: 'Close' }).waitFor();
    assert.equal(await drawer.getByRole('button', { name: /Collapse sidebar|Expand sidebar/ }).count(), 0);
    await drawer.getByRole('link', { name: 'Pocket question', exact: true }).click();
    await page.waitForURL((u) => /^#\/chat\/[^/]+$/.test(u.hash));
    await drawer.waitFor({ state: 'detached' });
  } finally {
    await context.close();
  }
});

test('a list that cannot be loaded says so in place and the rest of the sidebar works', async () => {
  // The first attempt and both retries of the query cache fail.
  await server.fault({ path: '/api/v1/conversations', match: 'exact', method: 'GET', status: 500, count: 3 });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.getByText('Conversations are unavailable.').waitFor();
    await page.getByRole('navigation', { name: 'Workspace' }).getByRole('link', { name: 'Skills' }).click();
    await page.waitForURL((u) => u.hash === '#/skills');
  } finally {
    await context.close();
    await server.clearFaults();
  }
});
