// Untrusted HTML in the viewer, and its failure states, against the stand-in server.
import test, { after, afterEach, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, launchBrowser, startServer } from './lib.mjs';
import { signedInPage } from './frame-helpers.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
afterEach(() => server.clearFaults());
after(async () => {
  await browser?.close();
  await server?.stop();
});

const openItem = (source, id) => signedInPage(browser, server, DEMO.analyst, `/viewer/${source}/${encodeURIComponent(id)}`);

/** The frame of the viewer's sandboxed iframe, once it has loaded something with `text`. */
async function viewerFrame(page, text) {
  const element = page.locator('iframe[title="Document body"]');
  await element.waitFor();
  const frame = await (await element.elementHandle()).contentFrame();
  await frame.getByText(text).first().waitFor();
  return { element, frame };
}

test('a script in an HTML fragment never runs, not even through an event handler', async () => {
  const { context, page } = await openItem('files', 'file-fragment');
  try {
    // A hostile server answer: the converted document carries scripts.
    await page.route('**/api/v1/preview/files/file-fragment', async (route) => {
      const answer = await route.fetch();
      const preview = await answer.json();
      preview.content += '<script>parent.__ranFragment = 1; document.body.dataset.ran = "1";</script>' +
        '<img src="data:," onerror="parent.__ranFragment = 2">';
      await route.fulfill({ response: answer, json: preview });
    });
    await page.reload();
    const { element, frame } = await viewerFrame(page, 'Credit memo: Araks LLC');
    assert.equal(await element.getAttribute('sandbox'), 'allow-same-origin');
    await page.getByText('Rendered without scripts.').waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__ranFragment), undefined);
    assert.equal(await frame.evaluate(() => document.body.dataset.ran ?? null), null);
    // Grown to its content, within the scrolling area.
    const height = parseFloat(await element.evaluate((el) => el.style.height));
    const content = await frame.evaluate(() => document.body.scrollHeight);
    assert.equal(height, Math.min(content + 8, 20_000));

    await page.getByRole('tab', { name: 'Source' }).click();
    await page.locator('.vw-numbered-text').getByText(/<script>parent.__ranFragment/).waitFor();
    assert.equal(await page.locator('iframe').count(), 0);
  } finally {
    await context.close();
  }
});

test('a full document runs its own script, isolated from the application and loaded without the token', async () => {
  const { context, page, token } = await openItem('files', 'file-html');
  const frameRequests = [];
  page.on('request', (r) => {
    if (r.url().includes('/raw')) frameRequests.push({ url: r.url(), auth: r.headers().authorization ?? null });
  });
  try {
    const { element, frame } = await viewerFrame(page, 'Branch report — Yerevan Centre');
    await frame.getByText('Generated for the quarterly review. Interactive view.').waitFor();
    assert.equal(await element.getAttribute('sandbox'), 'allow-scripts');
    assert.match(frame.url(), /\/api\/v1\/preview\/files\/file-html\/raw\?ticket=/);
    assert.ok(!frame.url().includes(token));
    // The address is asked once before the frame loads it (a frame reports no HTTP error): never with the token.
    assert.ok(frameRequests.length > 0 && frameRequests.every((r) => r.auth === null), JSON.stringify(frameRequests));

    assert.ok(await page.evaluate(() => localStorage.getItem('brivan-session')), 'the application has a stored session');
    const reach = await frame.evaluate(async () => {
      const attempt = async (fn) => { try { return `read: ${await fn()}`; } catch (e) { return `blocked: ${e.name}`; } };
      return {
        storage: await attempt(() => localStorage.getItem('brivan-session')),
        parent: await attempt(() => parent.document.title),
        network: await attempt(() => fetch('/api/v1/auth/me').then((r) => r.status)),
      };
    });
    assert.match(reach.storage, /^blocked: SecurityError/);
    assert.match(reach.parent, /^blocked: SecurityError/);
    assert.match(reach.network, /^blocked/);
  } finally {
    await context.close();
  }
});

test('a ticket address the server refuses is replaced by a new ticket before the frame shows an error page', async () => {
  await server.fault({ path: '/api/v1/preview/files/file-html/raw', method: 'GET', status: 401, body: { detail: 'The preview ticket has expired' }, count: 1 });
  const { context, page } = await openItem('files', 'file-html');
  try {
    const { frame } = await viewerFrame(page, 'Branch report — Yerevan Centre');
    await frame.getByText('Generated for the quarterly review. Interactive view.').waitFor();
    const tickets = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/file-html/ticket')).length);
    assert.equal(tickets, 2, 'the refused ticket was replaced');
    assert.equal(await frame.getByText('The preview ticket has expired').count(), 0);
  } finally {
    await context.close();
  }
});

test('without a ticket the document is still shown rendered, and a simplified copy when the raw page fails too', async () => {
  await server.fault({ path: '/api/v1/preview/files/file-html/ticket', method: 'POST', status: 500, count: 10 });
  let { context, page } = await openItem('files', 'file-html');
  try {
    const { element, frame } = await viewerFrame(page, 'Branch report — Yerevan Centre');
    assert.equal(await element.getAttribute('sandbox'), 'allow-scripts');
    assert.match(await element.getAttribute('srcdoc'), /<head[^>]*><meta http-equiv="Content-Security-Policy" content="default-src 'none';[^"]*connect-src 'none'/);
    // A document fed inline inherits the interface's own policy, which runs no inline script: the page shows
    // rendered but its scripts stay off (only a page served from a ticket address may run them).
    await frame.getByText('Generated for the quarterly review.', { exact: true }).waitFor();
    await page.getByText('Shown without its scripts: the page could not be loaded on its own.').waitFor();
    assert.match(await frame.evaluate(() => { try { return localStorage.length; } catch (e) { return e.name; } }), /SecurityError/);
  } finally {
    await context.close();
  }

  await server.fault({ path: '/api/v1/preview/files/file-html/raw', status: 500, count: 10 });
  ({ context, page } = await openItem('files', 'file-html'));
  try {
    await page.getByText('Showing a simplified copy.').waitFor();
    const { element } = await viewerFrame(page, 'Branch report — Yerevan Centre');
    assert.equal(await element.getAttribute('sandbox'), 'allow-same-origin');
  } finally {
    await context.close();
  }
});

test('refused or missing previews say why and offer Retry', async () => {
  const path = '/api/v1/preview/files/file-text';
  for (const [status, text] of [
    [401, 'Your session has expired. Sign in again and reopen the document.'],
    [403, 'You do not have access to this document.'],
    [404, 'This document no longer exists.'],
    [502, 'Upstream broke'],
  ]) {
    await server.fault({ path, method: 'GET', status, body: { detail: 'Upstream broke' }, count: 1 });
    const { context, page } = await openItem('files', 'file-text');
    try {
      await page.getByText(text).waitFor();
      await page.getByText('The document could not be opened').waitFor();
      await page.getByRole('button', { name: 'Retry' }).click();
      await page.getByText(/Risk committee — 14 November/).waitFor();
    } finally {
      await context.close();
    }
  }
});

test('raw bytes that cannot be loaded offer the download instead', async () => {
  await server.fault({ path: '/api/v1/preview/documents/doc-pdf/raw', status: 500, count: 10 });
  const { context, page } = await openItem('documents', 'doc-pdf');
  try {
    await page.getByText('The file contents could not be loaded.').waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.vw-center').getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'basel-iii-summary.pdf');
  } finally {
    await context.close();
  }
});
