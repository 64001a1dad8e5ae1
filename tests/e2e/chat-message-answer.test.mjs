// A streamed answer as the chat draws it: reasoning, tool steps, text zones, sources, deliverables,
// usage, and links that open what the answer itself produced.
import test, { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, launchBrowser, openApp, startServer, switchToolsOn } from './lib.mjs';

let server;
let browser;

before(async () => {
  // Slow enough that the live states (thinking, running steps, caret) stay on screen a moment, even
  // when a busy machine draws the page only every few hundred milliseconds.
  process.env.VESK_STREAM_DELAY_MS = '40';
  server = await startServer();
  await switchToolsOn(server);  // the question runs Python
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const QUESTION = 'Think step by step: search the policy, calculate the ratios, export a csv file and build a shareable page';

/** Notes the live states that come and go while an answer streams. */
async function watchLiveStates(page) {
  await page.evaluate(() => {
    const seen = (window.__seen = { thinking: false, caret: false, fresh: false, openWhileRunning: false });
    new MutationObserver(() => {
      const last = [...document.querySelectorAll('.cm-assistant')].at(-1);
      if (!last) return;
      if (last.querySelector('.cm-reasoning--live')?.textContent.includes('Thinking…')) seen.thinking = true;
      if (last.querySelector('.cm-caret[aria-label="Generating"]')) seen.caret = true;
      if (last.querySelector('.cm-fresh')) seen.fresh = true;
      const group = last.querySelector('.cm-tool-group__head');
      if (group?.getAttribute('aria-expanded') === 'true' && group.querySelector('.cm-dot--running')) seen.openWhileRunning = true;
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}

async function ask(page, text) {
  const box = page.getByRole('textbox', { name: 'Message' });
  await box.waitFor();
  await box.fill(text);
  await box.press('Enter');
}

test('an answer streams in with reasoning, steps, sources, a generated file, an artifact and its figures', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.getByRole('textbox', { name: 'Message' }).waitFor();
    await watchLiveStates(page);
    await ask(page, QUESTION);
    const answer = page.locator('.cm-assistant').last();
    await answer.getByRole('button', { name: 'Regenerate the answer' }).waitFor({ state: 'attached' });
    assert.deepEqual(await page.evaluate(() => window.__seen), { thinking: true, caret: true, fresh: true, openWhileRunning: true });
    const group = answer.getByRole('button', { name: /\d+ steps/ });
    assert.equal(await answer.getByRole('img', { name: 'Generating' }).count(), 0, 'the caret leaves with the stream');
    assert.equal(await answer.locator('.cm-fresh').count(), 0, 'the finished text is all Markdown');

    await answer.getByRole('button', { name: /Thought for \d+ s/ }).waitFor();
    assert.match(await group.textContent(), /4 steps/);
    assert.equal(await group.getAttribute('aria-expanded'), 'false', 'the finished group folds');
    await group.click();
    await answer.getByRole('button', { name: /Searched knowledge/ }).click();
    await answer.locator('.cm-tool__sources li').first().waitFor();
    await answer.getByRole('button', { name: /Ran Python/ }).click();
    await answer.locator('pre.cm-pre--code', { hasText: 'rates = [' }).waitFor();

    await answer.getByRole('button', { name: 'Download summary-table.csv' }).waitFor();
    await answer.locator('.cf-artifact__title', { hasText: 'Quarterly dashboard' }).waitFor();
    await answer.getByText('Page · v1').waitFor();
    await answer.getByRole('button', { name: /^Open basel-iii-summary\.pdf$/ }).waitFor();
    await answer.getByRole('heading', { name: 'Key points' }).waitFor();
    await answer.locator('.md-table table').waitFor();

    await answer.hover();
    const usage = await answer.locator('.cm-usage').textContent();
    assert.match(usage, /^\d[\d ]* tok · \d+ tok\/s · ttft [\d ]+ ms · \S+/);

    const download = page.waitForEvent('download');
    await answer.getByRole('button', { name: 'Download summary-table.csv' }).click();
    assert.equal((await download).suggestedFilename(), 'summary-table.csv');
  } finally {
    await context.close();
  }
});

test('a link to a file the answer made opens it in the viewer without navigating', async () => {
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await ask(page, 'Export a csv file of the figures');
    const answer = page.locator('.cm-assistant').last();
    await answer.getByRole('button', { name: 'Regenerate the answer' }).waitFor({ state: 'attached' });
    const link = answer.locator('.md a', { hasText: 'summary-table.csv' });
    assert.match(await link.getAttribute('href'), /^#\/viewer\/files\//);
    assert.equal(await link.getAttribute('title'), 'Open summary-table.csv');
    const before = page.url();
    await link.click();
    await page.getByRole('dialog').getByText('summary-table.csv').first().waitFor();
    assert.equal(page.url(), before, 'the viewer opens over the chat without navigating');
  } finally {
    await context.close();
  }
});
