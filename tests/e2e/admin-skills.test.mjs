// Skills in the console against the stand-in server: import a package, edit, export, and the person's picker.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser, STATE_TIMEOUT_MS } from './lib.mjs';
import { assertAccessible } from './frame-helpers.mjs';

let server;
let browser;
let admin;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  admin = await apiLogin(server, DEMO.admin);
});

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A zip of stored (uncompressed) entries: the package a person would make with any archiver. */
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = Buffer.from(text, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(0x0800, 6);
    local.writeUInt32LE(crc, 14); local.writeUInt32LE(data.length, 18); local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8); central.writeUInt32LE(crc, 16); central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24); central.writeUInt16LE(nameBytes.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const PACKAGE = zip([
  ['fx-desk/SKILL.md', '---\nname: FX desk helper\ndescription: Explains currency positions.\nicon: Calculator\n'
    + 'tools: [kb_search]\n---\n\nYou help the FX desk explain open currency positions.\n'],
  ['fx-desk/references/glossary.txt', 'Spot, forward, swap.'],
  ['loan-notes/SKILL.md', '---\nname: Loan notes\nslug: loan-notes\nicon: file-text\n---\nSummarise loan files.\n'],
]);

async function call(method, path, token, body) {
  const r = await fetch(`${server.api}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, json: r.status === 204 ? null : await r.json() };
}

test('a skill package is imported, edited, exported, and reaches the person its role grants it to', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.admin, hash: '#/admin/skills' });
  let imported;
  try {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.getByRole('heading', { level: 1, name: 'Skills' }).waitFor();
    await page.getByRole('cell', { name: /Banking translator/ }).first().waitFor();
    await assertAccessible(page, 'skills page');
    assert.equal(await page.getByRole('button', { name: 'Delete Banking translator EN↔RU' }).isDisabled(), true);

    await page.locator('input[type="file"]').setInputFiles({ name: 'desk-skills.zip', mimeType: 'application/zip', buffer: PACKAGE });
    const dialog = page.getByRole('dialog', { name: 'Import skills' });
    await dialog.getByText('FX desk helper').waitFor();
    await dialog.getByText('desk-skills.zip').waitFor();
    await dialog.getByText('53 characters of instructions').waitFor();
    await assertAccessible(page, 'import dialog');
    await dialog.getByRole('button', { name: 'Import 2 skills' }).click();
    await page.getByText('2 created, 0 updated, 0 skipped').waitFor();
    await dialog.waitFor({ state: 'detached' });

    // Edit the imported skill in its sheet.
    await page.getByRole('cell', { name: 'FX desk helper fx-desk', exact: true }).click();
    const sheet = page.getByRole('dialog', { name: 'FX desk helper' });
    await sheet.getByText('fx-desk', { exact: true }).waitFor();
    await sheet.getByLabel('Description', { exact: true }).fill('Explains and hedges currency positions.');
    await sheet.getByRole('checkbox', { name: 'web_search' }).check();
    await assertAccessible(page, 'skill sheet');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Skill updated').waitFor();
    await sheet.waitFor({ state: 'detached' });
    imported = (await call('GET', '/admin/skills', admin)).json.items.find((s) => s.slug === 'fx-desk');
    assert.deepEqual(imported.tool_names, ['kb_search', 'web_search']);

    // Export it alone (Markdown, named by its identifier) and together with another (a zip).
    await page.getByRole('button', { name: 'Actions for FX desk helper' }).click();
    const [one] = await Promise.all([
      page.waitForEvent('download', { timeout: STATE_TIMEOUT_MS }),
      page.getByRole('menuitem', { name: 'Export' }).click(),
    ]);
    assert.equal(one.suggestedFilename(), 'fx-desk.md');
    const markdown = await fs.readFile(await one.path(), 'utf8');
    assert.match(markdown, /description: "Explains and hedges currency positions\."/);
    assert.match(markdown, /tools: \["kb_search", "web_search"\]/);

    await page.getByRole('checkbox', { name: 'Select FX desk helper' }).check();
    await page.getByRole('checkbox', { name: 'Select Loan notes' }).check();
    const [several] = await Promise.all([
      page.waitForEvent('download', { timeout: STATE_TIMEOUT_MS }),
      page.getByRole('button', { name: 'Export selected (2)' }).click(),
    ]);
    assert.equal(several.suggestedFilename(), 'skills.zip');
    const bytes = await fs.readFile(await several.path());
    assert.ok(bytes.includes('fx-desk/SKILL.md') && bytes.includes('loan-notes/SKILL.md'));

    // The exported file imports back as the same skill: a conflict the dialog names.
    await page.locator('input[type="file"]').setInputFiles({ name: 'fx-desk.md', mimeType: 'text/markdown', buffer: Buffer.from(markdown) });
    await dialog.getByText('A skill with this identifier is already installed as “FX desk helper”.').waitFor();
    await dialog.getByLabel('If a skill already exists').selectOption('overwrite');
    await dialog.getByText(/Replacing keeps the installed skill's id/).waitFor();
    await assertAccessible(page, 'import dialog with a conflict');
    await dialog.getByRole('button', { name: 'Import 1 skill' }).click();
    await page.getByText('0 created, 1 updated, 0 skipped').waitFor();
    const after = (await call('GET', '/admin/skills', admin)).json.items.find((s) => s.slug === 'fx-desk');
    assert.deepEqual(after, imported);
  } finally {
    await context.close();
  }

  // Granted to the analyst's role, the skill shows in the composer's skill picker.
  const roles = (await call('GET', '/admin/roles', admin)).json.items;
  const { id, ...analystRole } = roles.find((r) => r.id === 'role-analyst');
  assert.equal((await call('PATCH', `/admin/roles/${id}`, admin, { ...analystRole, skill_ids: [...analystRole.skill_ids, imported.id] })).status, 200);
  const person = await openApp(browser, server, { who: DEMO.analyst, hash: '#/' });
  try {
    await person.page.getByRole('button', { name: /Pick a skill/ }).click();
    await person.page.getByRole('menuitem', { name: /FX desk helper/ }).waitFor();
  } finally {
    await person.context.close();
  }
});
