// The in-browser viewer dialog, opened from a conversation's attachment chips.
import test from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, injectAxe, sharedServerAndBrowser } from './lib.mjs';
import { signedInPage } from './frame-helpers.mjs';

let server;
let browser;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
});

test('an attachment opens in the dialog, moves to its own tab, and closes', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/chat/conv-samples');
  try {
    await page.getByRole('button', { name: 'Open meeting-notes.txt' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'meeting-notes.txt' });
    await dialog.getByText(/Risk committee — 14 November/).waitFor();
    // The dialog itself; the chat page behind it has its own checks.
    await injectAxe(page);
    const violations = await page.evaluate(async () =>
      (await window.axe.run(document.querySelector('[role="dialog"]'))).violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ') + ' ' + n.failureSummary).join(' | ')}`));
    assert.deepEqual(violations, []);

    const [tab] = await Promise.all([
      context.waitForEvent('page'),
      dialog.getByRole('button', { name: 'Open in new tab' }).click(),
    ]);
    await tab.waitForLoadState();
    assert.equal(new URL(tab.url()).hash, '#/viewer/attachments/att-text');
    await tab.getByText(/Risk committee — 14 November/).waitFor();
    await tab.waitForFunction(() => document.title === 'meeting-notes.txt');
    assert.equal(await tab.evaluate(() => window.opener), null);
    await tab.close();

    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    // Another item in a fresh dialog; Escape closes it too.
    await page.getByRole('button', { name: 'Open credit-memo.docx' }).first().click();
    const memo = page.getByRole('dialog', { name: 'credit-memo.docx' });
    await memo.getByRole('tab', { name: 'Rendered', selected: true }).waitFor();
    await page.keyboard.press('Escape');
    await memo.waitFor({ state: 'detached' });
  } finally {
    await context.close();
  }
});
