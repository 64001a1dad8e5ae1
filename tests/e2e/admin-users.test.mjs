// Users, roles, departments and security pages of the console, against the stand-in server that enforces them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible } from './frame-helpers.mjs';

let server;
let browser;
let admin;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  admin = await apiLogin(server, DEMO.admin);
});

async function call(method, path, token, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  return { status: r.status, json: text ? JSON.parse(text) : null };
}

const login = (username, password) => call('POST', '/auth/login', null, { username, password });

async function adminPage(section) {
  const opened = await openApp(browser, server, { who: DEMO.admin, hash: `#/admin/${section}` });
  // Sheets appear at once, so the accessibility checks read them at full opacity.
  await opened.page.emulateMedia({ reducedMotion: 'reduce' });
  await opened.page.getByRole('heading', { level: 1 }).waitFor();
  return opened;
}

test('a role and an account made in the console decide what that person reaches', async () => {
  const { context, page } = await adminPage('roles');
  try {
    await page.getByRole('table').waitFor();
    await assertAccessible(page, 'roles page');
    await page.getByRole('button', { name: 'New role' }).click();
    const sheet = page.getByRole('dialog');
    await sheet.getByLabel('Name').fill('Small model only');
    await sheet.getByRole('checkbox', { name: 'vesk-small' }).check();
    await sheet.getByRole('checkbox', { name: /Banking translator/ }).check();
    await assertAccessible(page, 'role sheet');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Role created').waitFor();
    await page.getByRole('cell', { name: 'Small model only', exact: true }).waitFor();

    await page.getByRole('tab', { name: 'Users' }).click();
    await page.getByRole('button', { name: 'New user' }).click();
    await sheet.getByLabel('Username').fill('bo.reyes');
    await sheet.getByLabel('Display name').fill('Bo Reyes');
    await sheet.getByLabel('Password').fill('first-pass-1');
    await sheet.getByLabel('Role').selectOption({ label: 'Small model only' });
    await sheet.getByLabel('Department').selectOption({ label: 'Risk Management' });
    await assertAccessible(page, 'new user sheet');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await page.getByText('User created').waitFor();
    await page.getByRole('cell', { name: 'bo.reyes', exact: true }).waitFor();
    await assertAccessible(page, 'users page');
  } finally {
    await context.close();
  }

  // The new person changes the first password, then sees only the granted model and skill.
  const first = await login('bo.reyes', 'first-pass-1');
  assert.equal(first.status, 200);
  assert.equal(first.json.must_change_password, true);
  assert.equal((await call('POST', '/auth/change-password', first.json.access_token,
    { old_password: 'first-pass-1', new_password: 'bo-reyes-pass-2' })).status, 200);
  const bo = { username: 'bo.reyes', password: 'bo-reyes-pass-2' };
  const token = await apiLogin(server, bo);
  assert.deepEqual((await call('GET', '/models', token)).json.items.map((m) => m.id), ['vesk-small']);
  const conv = (await call('POST', '/conversations', token, {})).json.id;
  const refused = await call('POST', '/chat', token, { conversation_id: conv, model: 'vesk-large', content: 'Hello' });
  assert.equal(refused.status, 403);
  const skills = await openApp(browser, server, { who: bo, hash: '#/skills' });
  try {
    await skills.page.getByRole('button', { name: /^Banking translator/ }).waitFor();
    assert.equal(await skills.page.locator('.skill-card:not(.skill-card--placeholder)').count(), 1);
  } finally {
    await skills.context.close();
  }

  // Editing the role takes effect at once.
  const role = (await call('GET', '/admin/roles', admin)).json.items.find((r) => r.name === 'Small model only');
  const rolesPage = await adminPage('roles');
  try {
    await rolesPage.page.getByRole('cell', { name: 'Small model only', exact: true }).click();
    const sheet = rolesPage.page.getByRole('dialog');
    await sheet.getByRole('checkbox', { name: 'vesk-large' }).check();
    await sheet.getByRole('button', { name: 'Save' }).click();
    await rolesPage.page.getByText('Role updated').waitFor();
  } finally {
    await rolesPage.context.close();
  }
  assert.deepEqual((await call('GET', '/admin/roles', admin)).json.items.find((r) => r.id === role.id).model_ids, ['vesk-small', 'vesk-large']);
  assert.deepEqual((await call('GET', '/models', token)).json.items.map((m) => m.id).sort(), ['vesk-large', 'vesk-small']);
});

test('a password reset forces a change and deactivation refuses sign-in', async () => {
  const role = (await call('GET', '/admin/roles', admin)).json.items.find((r) => r.name === 'Analyst');
  const created = await call('POST', '/admin/users', admin, {
    username: 'cy.lane', display_name: 'Cy Lane', password: 'cy-first-pass', role_id: role.id, department_id: null,
  });
  assert.equal(created.status, 201);
  const { context, page } = await adminPage('users');
  try {
    await page.getByRole('button', { name: 'Reset password for cy.lane' }).click();
    const dialog = page.getByRole('dialog');
    const reset = dialog.getByRole('button', { name: 'Reset' });
    await dialog.getByLabel('New password').fill('short');
    assert.equal(await reset.isDisabled(), true);
    await dialog.getByLabel('New password').fill('cy-reset-pass');
    await assertAccessible(page, 'reset password dialog');
    await reset.click();
    await page.getByText('Password reset for cy.lane').waitFor();
    const after = await login('cy.lane', 'cy-reset-pass');
    assert.equal(after.status, 200);
    assert.equal(after.json.must_change_password, true);

    const row = page.getByRole('row', { name: /cy\.lane/ });
    await row.getByRole('button', { name: 'Deactivate' }).click();
    await page.getByText('User deactivated').waitFor();
    await row.getByText('inactive').waitFor();
    assert.equal((await login('cy.lane', 'cy-reset-pass')).status, 403);
  } finally {
    await context.close();
  }
});

test('department instructions are edited in their sheet', async () => {
  const { context, page } = await adminPage('departments');
  try {
    await page.getByRole('cell', { name: 'Operations', exact: true }).waitFor();
    await assertAccessible(page, 'departments page');
    await page.getByRole('cell', { name: 'Operations', exact: true }).click();
    const sheet = page.getByRole('dialog');
    await sheet.getByLabel('Instructions').fill('Answer with the runbook step numbers.');
    await assertAccessible(page, 'department sheet');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Department updated').waitFor();
    await page.getByRole('cell', { name: 'Answer with the runbook step numbers.' }).waitFor();
  } finally {
    await context.close();
  }
  const ops = (await call('GET', '/admin/departments', admin)).json.items.find((d) => d.name === 'Operations');
  assert.equal(ops.instructions, 'Answer with the runbook step numbers.');
});

test('lockout settings saved on the security page apply to the next sign-ins', async () => {
  const { context, page } = await adminPage('security');
  try {
    const attempts = page.getByLabel('Failed attempts before lockout');
    await attempts.waitFor();
    await assertAccessible(page, 'security page');
    const save = page.getByRole('button', { name: 'Save' });
    assert.equal(await save.isDisabled(), true, 'nothing changed yet');
    await attempts.fill('2');
    await page.getByLabel('Lockout duration (minutes)').fill('7');
    await save.click();
    await page.getByText('Security settings saved').waitFor();
  } finally {
    await context.close();
  }
  const settings = (await call('GET', '/admin/settings', admin)).json;
  assert.equal(settings.auth_lockout_attempts, 2);
  assert.equal(settings.auth_lockout_minutes, 7);
  assert.equal((await login('newhire', 'wrong-1')).status, 401);
  const locked = await login('newhire', 'wrong-2');
  assert.equal(locked.status, 423);
  assert.equal((await login('newhire', DEMO.newhire.password)).status, 423);
});
