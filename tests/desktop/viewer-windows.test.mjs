// Viewer windows of the desktop app against the stand-in server: one native window per item,
// brought forward when opened again, titled after the preview.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { activeWindowName, launchApp, openRoute, signedInDataHome, waitFor, x11Windows } from './lib.mjs';
import { DEMO, startServer } from '../e2e/lib.mjs';

let server;
let app;

before(async () => {
  server = await startServer();
  const dataHome = await signedInDataHome(server, DEMO.analyst);
  app = await launchApp({ dataHome });
});
after(async () => {
  await app?.quit();
  await server?.stop();
});

const windows = () => app.invoke('plugin:window|get_all_windows');

/**
 * The thread opens at its end, below the chip, and keeps to it while it fills in, until the reader
 * scrolls up: brings an element into view as a reader's wheel would (a wheel event, then the
 * scroll), so the thread lets go of its end, and returns once the element stays there.
 */
async function scrollIntoReach(selector) {
  const inView = (scroll) => app.exec((s, scroll) => {
    const el = document.querySelector(s);
    if (scroll) {
      el.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: -100 }));
      el.scrollIntoView({ block: 'center' });
    }
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= innerHeight;
  }, selector, scroll);
  await waitFor(async () => (await inView(true)) && (await inView(false)), { timeoutMs: 20_000, what: `${selector} in view` });
}

test('opening the same attachment twice brings its one window forward', async () => {
  await openRoute(app, '#/chat/conv-samples');
  const chip = 'button[aria-label="Open meeting-notes.txt"]';
  await waitFor(() => app.exec((s) => !!document.querySelector(s), chip), { timeoutMs: 20_000, what: 'the attachment chip' });
  await scrollIntoReach(chip);
  await app.click(chip);
  await waitFor(async () => (await windows()).includes('viewer-attachments-att-text'), { what: 'the viewer window' });
  await waitFor(async () => (await x11Windows('^meeting-notes\\.txt$')).length === 1, { what: 'its native window' });

  await app.invoke('plugin:window|set_focus', { label: 'main' });
  await waitFor(async () => (await activeWindowName()) !== 'meeting-notes.txt', { what: 'main focused' });
  await app.click(chip);
  await waitFor(async () => (await activeWindowName()) === 'meeting-notes.txt', { what: 'the viewer brought forward' });
  assert.deepEqual(await windows(), ['main', 'viewer-attachments-att-text']);
  assert.equal((await x11Windows('^meeting-notes\\.txt$')).length, 1);

  // The viewer window runs the application on the viewer route, signed in from the shared file.
  const main = await app.wd('GET', app.s('/window'));
  const viewer = (await app.windowHandles()).find((h) => h !== main);
  await app.switchToWindow(viewer);
  try {
    await waitFor(() => app.exec(() => document.body.innerText.includes('Risk committee — 14 November')), { what: 'the preview' });
    assert.equal(await app.exec(() => location.hash), '#/viewer/attachments/att-text');
    assert.equal(await app.exec(() => document.title), 'meeting-notes.txt');
  } finally {
    await app.switchToWindow(main);
  }
});

test('a viewer window takes the title of its preview', async () => {
  await app.invoke('plugin:webview|create_webview_window', {
    options: { label: 'viewer-documents-doc-pdf', url: 'index.html#/viewer/documents/doc-pdf', title: 'Opening', width: 1100, height: 800 },
  });
  await waitFor(async () => (await x11Windows('^Opening$')).length === 1, { what: 'the new window' });
  await waitFor(async () => (await x11Windows('^basel-iii-summary\\.pdf$')).length === 1, { timeoutMs: 20_000, what: 'the preview title' });
  assert.equal((await x11Windows('^Opening$')).length, 0);

  // WebKit draws the PDF too, with pdf.js parsing in its worker.
  const main = await app.wd('GET', app.s('/window'));
  try {
    let found = false;
    for (const handle of await app.windowHandles()) {
      await app.switchToWindow(handle);
      if ((await app.exec(() => location.hash)) === '#/viewer/documents/doc-pdf') { found = true; break; }
    }
    assert.ok(found, 'the PDF window is driven');
    await waitFor(() => app.exec(() => document.body.innerText.includes('Page 1 of 3')), { what: 'the page count' });
    await waitFor(() => app.exec(() => {
      const canvas = document.querySelector('canvas.vw-pdf-canvas');
      return !!canvas && canvas.style.width !== '' && !document.querySelector('.vw-pdf-sheet[data-rendering]');
    }), { timeoutMs: 20_000, what: 'the first page drawn' });
    if (process.env.VIEWER_SHOTS) await app.screenshot(path.join(process.env.VIEWER_SHOTS, 'desktop-pdf.png'));
  } finally {
    await app.switchToWindow(main);
  }
});

test('signing out in the main window closes the viewer windows and leaves the stored session signed out', async () => {
  await openRoute(app, '#/chat/conv-samples');
  const chip = 'button[aria-label="Open meeting-notes.txt"]';
  await waitFor(() => app.exec((s) => !!document.querySelector(s), chip), { timeoutMs: 20_000, what: 'the attachment chip' });
  await scrollIntoReach(chip);
  await app.click(chip);
  await waitFor(async () => (await windows()).includes('viewer-attachments-att-text'), { what: 'the viewer window' });

  await app.invoke('plugin:window|set_focus', { label: 'main' });
  await app.click('.sb-account__trigger');
  await waitFor(() => app.exec(() => {
    const item = [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.includes('Sign out'));
    item?.click();
    return !!item;
  }), { what: 'the sign-out item' });

  await waitFor(async () => (await app.exec(() => location.hash)) === '#/login', { what: 'the sign-in screen' });
  await waitFor(async () => JSON.stringify(await windows()) === '["main"]', { timeoutMs: 15_000, what: 'the viewer windows closed' });
  const file = path.join(app.dataHome, 'pro.brivan.demo', 'brivan.json');
  await waitFor(() => JSON.parse(JSON.parse(readFileSync(file, 'utf8'))['brivan-session']).state.token === null, {
    what: 'the signed-out session stored',
  });
});
