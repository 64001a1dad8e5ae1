// Images, artifacts and the Chat data panel against the stand-in server: the lightbox, the sharing
// popover round trip and the conversation's archive.
import test, { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { apiLogin, DEMO, launchBrowser, openApp, startServer } from './lib.mjs';

let server;
let browser;
let token;
let session;
let conversationId;
let rawFetches = 0;

/** A 1600 × 800 PNG drawn by the browser itself. */
async function pngBytes(page) {
  const b64 = await page.evaluate(() => {
    const c = Object.assign(document.createElement('canvas'), { width: 1600, height: 800 });
    const g = c.getContext('2d');
    g.fillStyle = '#1d3557';
    g.fillRect(0, 0, 1600, 800);
    g.fillStyle = '#e9c46a';
    g.fillRect(200, 200, 1200, 400);
    return c.toDataURL('image/png').split(',')[1];
  });
  return Buffer.from(b64, 'base64');
}

async function call(path, init = {}) {
  const r = await fetch(`${server.api}${path}`, { ...init, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...init.headers } });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.json();
}

/**
 * The thread opens at its end and keeps to it while it fills in, until the reader scrolls up: brings
 * an element into view as a reader's wheel would (a wheel event, then the scroll), so the thread lets
 * go of its end, and returns once the element has stayed in view.
 */
async function scrollIntoReach(page, locator) {
  await locator.waitFor({ state: 'attached' });
  await page.evaluate(() => { window.__inReach = false; });
  await page.waitForFunction((el) => {
    const r = el.getBoundingClientRect();
    const inView = r.top >= 0 && r.bottom <= innerHeight;
    if (inView && window.__inReach) return true;
    window.__inReach = inView;
    if (!inView) {
      el.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: -100 }));
      el.scrollIntoView({ block: 'center' });
    }
    return false;
  }, await locator.elementHandle(), { polling: 100 });
}

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  token = await apiLogin(server, DEMO.analyst);
  session = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  const { page } = session;
  page.on('request', (r) => { if (/\/preview\/attachments\/[^/]+\/raw$/.test(new URL(r.url()).pathname)) rawFetches += 1; });
  const box = page.getByRole('textbox', { name: 'Message' });
  await box.waitFor();
  await page.locator('input[type="file"]').first().setInputFiles({ name: 'chart.png', mimeType: 'image/png', buffer: await pngBytes(page) });
  await box.fill('Build a shareable page and export a csv file from this chart');
  await page.locator('.composer-chip[data-status]').first().waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.composer-chip[data-status]')].every((c) => c.dataset.status !== 'uploading'));
  await box.press('Enter');
  await page.waitForURL(/#\/chat\/[^/]+$/);
  conversationId = decodeURIComponent(new URL(page.url()).hash.split('/').pop());
  await page.getByRole('button', { name: 'Regenerate the answer' }).waitFor({ state: 'attached' });
});
after(async () => {
  await session?.context.close();
  await browser?.close();
  await server?.stop();
});

test('an attached picture shows as a thumbnail that grows into the lightbox; Escape closes it first', async () => {
  const { page } = session;
  const thumb = page.getByRole('button', { name: 'Preview chart.png' });
  // Pictures load only near the visible part of the thread; the long answer pushed this one up.
  await scrollIntoReach(page, thumb);
  await thumb.locator('img').waitFor();
  await page.waitForFunction(() => document.querySelector('.cf-thumb img')?.naturalWidth === 640);

  await thumb.click();
  const box = page.getByRole('dialog', { name: 'Image preview' });
  await box.waitFor();
  await page.waitForFunction(() => {
    const full = document.querySelector('.cf-lightbox__img--full');
    return full?.naturalWidth === 1600 && getComputedStyle(full).opacity === '1';
  });
  const frame = await box.locator('.cf-lightbox__frame').boundingBox();
  const size = page.viewportSize();
  assert.ok(frame.width <= size.width - 64 && frame.height <= size.height - 64, JSON.stringify(frame));

  const saved = page.waitForEvent('download');
  await box.getByRole('button', { name: 'Download' }).click();
  assert.equal((await saved).suggestedFilename(), 'chart.png');

  await page.keyboard.press('Escape');
  await box.waitFor({ state: 'detached' });
  assert.equal(await thumb.evaluate((el) => el === document.activeElement), true, 'focus returns to the thumbnail');

  // A short drag springs back; dragging it down past the threshold closes it.
  const drag = async (dy) => {
    const r = await box.locator('.cf-lightbox__frame').boundingBox();
    await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 10; i += 1) {
      await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2 + (dy * i) / 10);
      await page.waitForTimeout(30);
    }
    await page.mouse.up();
  };
  await thumb.click();
  await box.waitFor();
  await page.waitForTimeout(400);
  await drag(40);
  await page.waitForTimeout(400);
  assert.equal(await box.isVisible(), true, 'a short drag keeps the image open');
  await drag(220);
  await box.waitFor({ state: 'detached' });

  // The panel shows the same picture: its lightbox closes alone on Escape, the sheet stays.
  await page.getByRole('button', { name: /^Chat data/ }).click();
  const sheet = page.getByRole('dialog', { name: 'Chat data' });
  await sheet.getByRole('button', { name: 'Preview chart.png' }).click();
  await box.waitFor();
  await page.keyboard.press('Escape');
  await box.waitFor({ state: 'detached' });
  assert.equal(await sheet.isVisible(), true);
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  assert.equal(rawFetches, 1, 'one fetch however many places show the picture');
});

test('the lightbox leaves on Escape even when drag and layout features arrive while it leaves', async () => {
  // A busy machine delivers the animation library's late features whenever it can: here, mid-exit.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await context.route('**/assets/featuresMax-*.js', async (route) => { await held; await route.continue(); });
    await page.goto(`${server.url}/#/chat/${encodeURIComponent(conversationId)}`);
    const thumb = page.getByRole('button', { name: 'Preview chart.png' });
    await scrollIntoReach(page, thumb);
    await thumb.locator('img').waitFor();
    await thumb.click();
    const box = page.getByRole('dialog', { name: 'Image preview' });
    await box.waitFor();
    await page.keyboard.press('Escape');
    release();
    await box.waitFor({ state: 'detached' });
    // Nothing invisible is left over the page: the thumbnail takes the next click.
    await thumb.click();
    await box.waitFor();
    await page.keyboard.press('Escape');
    await box.waitFor({ state: 'detached' });
  } finally {
    release();
    await context.close();
  }
});

test('sharing an artifact: visibility, expiry and a reset link reach the server and the link works', async () => {
  const { page } = session;
  const { items } = await call(`/chats/${conversationId}/assets`);
  const artifact = items.find((a) => a.kind === 'artifact');
  const shareButton = page.getByRole('button', { name: 'Share', exact: true });
  await shareButton.click();
  const pop = page.getByRole('dialog', { name: 'Share this artifact' });
  await pop.waitFor();

  await pop.getByRole('radio', { name: /Anyone with the link/ }).click();
  await page.waitForFunction(() => document.querySelector('.cf-share__choice--on')?.textContent.includes('Anyone with the link'));
  assert.equal((await call(`/artifacts/${artifact.id}`)).visibility, 'link');
  const linkField = pop.getByRole('textbox', { name: 'Share link' });
  const oldLink = await linkField.inputValue();
  assert.equal((await fetch(oldLink)).status, 200, 'anyone with the link opens it');

  // The expiry is saved when the field is left or Enter is pressed; clearing it saves nothing
  // (a half-typed date reads as empty too); "No expiry" removes it.
  const patched = () => page.waitForResponse((r) => r.request().method() === 'PATCH' && r.url().endsWith(`/artifacts/${artifact.id}`));
  const expiry = pop.getByLabel('Link expires');
  const expiresAt = new Date(2031, 4, 6, 7, 8).toISOString();
  let saved = patched();
  await expiry.fill('2031-05-06T07:08');
  await expiry.press('Enter');
  await saved;
  assert.equal((await call(`/artifacts/${artifact.id}`)).expires_at, expiresAt);
  await expiry.fill('');
  await pop.getByRole('textbox', { name: 'Share link' }).focus();
  await page.waitForFunction(() => document.querySelector('.cf-share input[type="datetime-local"]')?.value === '2031-05-06T07:08');
  assert.equal((await call(`/artifacts/${artifact.id}`)).expires_at, expiresAt);
  saved = patched();
  await pop.getByRole('button', { name: 'No expiry' }).click();
  await saved;
  await pop.getByRole('button', { name: 'No expiry' }).waitFor({ state: 'detached' });
  assert.equal((await call(`/artifacts/${artifact.id}`)).expires_at, null);
  assert.equal(await expiry.inputValue(), '');

  await pop.getByRole('button', { name: 'Reset link' }).click();
  await page.getByText('The previous link stopped working').waitFor();
  const newLink = await linkField.inputValue();
  assert.notEqual(newLink, oldLink);
  assert.notEqual((await fetch(oldLink)).status, 200, 'the old link stopped working');
  assert.equal((await fetch(newLink)).status, 200);

  await page.keyboard.press('Escape');
  await pop.waitFor({ state: 'detached' });
  assert.equal(await shareButton.evaluate((el) => el === document.activeElement), true);
});

test('the Chat data panel groups the assets, leads back to their message and downloads them as a zip', async () => {
  const { page } = session;
  await page.getByRole('button', { name: /^Chat data/ }).click();
  const sheet = page.getByRole('dialog', { name: 'Chat data' });
  await sheet.waitFor();
  // The answer's files and artifact reach the panel once the answer has ended, without reopening the page.
  const groups = ['Uploaded', 'Generated', 'Artifacts'];
  await page.waitForFunction((want) => {
    const got = [...document.querySelectorAll('.cf-panel__heading')].map((h) => h.textContent.replace(/\s*\d+$/, ''));
    return JSON.stringify(got) === JSON.stringify(want);
  }, groups).catch(() => {});
  const headings = await sheet.locator('.cf-panel__heading').allTextContents();
  assert.deepEqual(headings.map((h) => h.replace(/\s*\d+$/, '')), groups);
  await sheet.getByRole('button', { name: 'summary-table.csv' }).waitFor();

  const zip = page.waitForEvent('download');
  await sheet.getByRole('button', { name: 'Download all (.zip)' }).click();
  const download = await zip;
  assert.equal(download.suggestedFilename(), 'chat-data.zip');
  const bytes = await readFile(await download.path());
  assert.equal(bytes.subarray(0, 2).toString(), 'PK');

  const row = sheet.locator('.cf-asset', { hasText: 'summary-table.csv' });
  const one = page.waitForEvent('download');
  await row.getByRole('button', { name: 'Download' }).click();
  assert.equal((await one).suggestedFilename(), 'summary-table.csv');

  await page.evaluate(() => document.querySelector('[data-message-id]')?.scrollIntoView());
  await sheet.getByRole('button', { name: 'summary-table.csv' }).click();
  await sheet.waitFor({ state: 'detached' });
  const answer = page.locator('.cm-assistant').last();
  await page.waitForFunction(() => {
    const el = [...document.querySelectorAll('.cm-assistant')].at(-1);
    const r = el.getBoundingClientRect();
    return r.top < innerHeight && r.bottom > 0;
  });
  assert.ok(await answer.isVisible());
});
