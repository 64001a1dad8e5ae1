// The skills library against the stand-in server: list, skill page, starting a chat, unknown id.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';

let server;
let browser;
let skills;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  const token = await apiLogin(server, DEMO.analyst);
  skills = (await (await fetch(`${server.api}/skills`, { headers: { Authorization: `Bearer ${token}` } })).json()).items;
});

test('the list shows a card per skill in server order and opens a skill page', async () => {
  assert.ok(skills.length > 0, 'the demo seed has skills');
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/skills' });
  try {
    const cards = page.locator('.skill-card:not(.skill-card--placeholder)');
    await cards.first().waitFor();
    // Each card is named by what it shows, its name first.
    assert.deepEqual(
      await cards.evaluateAll((els) => els.map((e) => e.querySelector('.skill-card__name')?.textContent)),
      skills.map((s) => s.name),
    );
    const withTools = skills.find((s) => (s.tool_names ?? []).length > 0) ?? skills[0];
    await page.getByRole('button', { name: new RegExp(`^${withTools.name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`) }).click();
    await page.waitForURL((u) => u.hash === `#/skills/${encodeURIComponent(withTools.id)}`);
    await page.getByRole('heading', { name: withTools.name }).waitFor();
    await page.getByRole('heading', { name: 'Tools' }).waitFor();
    await page.getByRole('heading', { name: 'About' }).waitFor();
    if (withTools.tool_names?.includes('kb_search')) await page.getByText('Searched knowledge').first().waitFor();

    await page.getByRole('button', { name: 'Start a chat with this skill' }).click();
    await page.waitForURL((u) => u.hash === '#/chat');
    const ui = JSON.parse(await page.evaluate(() => localStorage.getItem('brivan-ui')));
    assert.equal(ui.state.lastSkillId, withTools.id);
  } finally {
    await context.close();
  }
});

test('an unknown skill id shows "Skill unavailable" with the way back', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/skills/no-such-skill' });
  try {
    await page.getByText('Skill unavailable').waitFor();
    await page.getByRole('button', { name: 'All skills' }).click();
    await page.waitForURL((u) => u.hash === '#/skills');
  } finally {
    await context.close();
  }
});

test('a skill list that fails to load reads as empty', async () => {
  // Three failures: the first attempt and both retries of the query cache.
  await server.fault({ path: '/api/v1/skills', match: 'exact', status: 500, count: 3 });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/skills' });
  try {
    await page.getByText('No skills yet').waitFor();
  } finally {
    await context.close();
    await server.clearFaults();
  }
});
