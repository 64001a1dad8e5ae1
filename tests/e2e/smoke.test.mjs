import test from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib.mjs';

test('chromium starts and renders a page', async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setContent('<p id="x">ok</p>');
    assert.equal(await page.textContent('#x'), 'ok');
  } finally {
    await browser.close();
  }
});
