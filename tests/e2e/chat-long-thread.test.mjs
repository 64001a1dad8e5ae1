// A long conversation against the stand-in server: it opens at its end, older messages wait as
// their text and are drawn in full near the view, and "Show in the conversation" still reaches the
// first message. The stand-in will not grow a thread past its model's context window, so a few real
// turns are asked for and repeated, with fresh ids, into the reply the page receives.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { longThreadServer } from '../../bench/stream-render/longThread.mjs';

process.env.VESK_STREAM_DELAY_MS = '0';

let server;
let browser;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
});

const MESSAGES = 400;

async function seedLongThread() {
  const token = await apiLogin(server, DEMO.analyst);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${server.api}/conversations`, { method: 'POST', headers, body: '{}' })).json();
  const ask = async (content) => (await fetch(`${server.api}/chat`, {
    method: 'POST', headers, body: JSON.stringify({ conversation_id: conv.id, content }),
  })).text();
  // The first answer makes a file, so the Chat data panel has something that leads back to it.
  await ask('Export a csv file of the liquidity limits');
  for (let i = 1; i <= 4; i++) await ask(`Question ${i}: search the knowledge for the liquidity policy`);
  const full = await (await fetch(`${server.api}/conversations/${conv.id}`, { headers })).json();
  const real = full.messages.filter((m) => m.role !== 'tool');
  const [question, answer, ...rest] = real;
  const repeated = Array.from({ length: MESSAGES - 2 }, (_, i) => ({
    ...rest[i % rest.length], id: `long-${i}`, content: `${rest[i % rest.length].content}\n\nTurn marker ${i}.`,
  }));
  const messages = [question, answer, ...repeated];
  return { id: conv.id, body: JSON.stringify({ ...full, messages }), first: answer, last: messages.at(-1) };
}

test('a long thread opens at its end; "Show in the conversation" reaches its first answer', async () => {
  const thread = await seedLongThread();
  const { context, page } = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  try {
    await page.route(`**/api/v1/conversations/${thread.id}`, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: thread.body }));
    await page.evaluate((id) => { location.hash = `#/chat/${id}`; }, thread.id);

    // At the end: the newest answer drawn in full (Markdown), the view at the bottom.
    const last = page.locator(`[data-message-id="${thread.last.id}"]`);
    await last.locator('.md').first().waitFor();
    await page.waitForFunction(() => {
      const el = document.querySelector('.chat-scroll');
      return el.scrollHeight > 4 * el.clientHeight && el.scrollHeight - el.scrollTop - el.clientHeight <= 64;
    });
    assert.ok(await last.isVisible());
    assert.equal(await page.getByRole('button', { name: 'Scroll to the latest message' }).count(), 0);

    // Older messages fill in above as their text, so the browser's find in page reaches them.
    await page.waitForFunction(() => document.querySelector('.chat-scroll').textContent.includes('Turn marker 3.'));
    const plainBefore = await page.locator('.thread__row--plain').count();
    assert.ok(plainBefore > MESSAGES / 2, `${plainBefore} rows waiting as text`);

    // "Show in the conversation" for the file of the first answer: it is drawn in full and in view.
    await page.getByRole('button', { name: /^Chat data/ }).click();
    const sheet = page.getByRole('dialog', { name: 'Chat data' });
    await sheet.locator('.cf-asset').first().waitFor();
    await sheet.locator('.cf-asset').first().getByRole('button').first().click();
    await sheet.waitFor({ state: 'detached' });
    const first = page.locator(`[data-message-id="${thread.first.id}"]`);
    await first.locator('.md').first().waitFor();
    await page.waitForFunction((id) => {
      const el = document.querySelector(`[data-message-id="${CSS.escape(id)}"]`);
      const r = el?.getBoundingClientRect();
      return r && r.top < innerHeight && r.bottom > 0;
    }, thread.first.id);
    // The reader is far from the end now: the page stopped following it.
    await page.getByRole('button', { name: 'Scroll to the latest message' }).waitFor();
  } finally {
    await context.close();
  }
});

test('a long thread the stand-in writes out as it reads it from its database file opens whole, first to last', async () => {
  const streamed = await longThreadServer([], 2500);
  const { context, page } = await openApp(browser, streamed, { who: DEMO.analyst, hash: '#/chat' });
  try {
    const answer = page.waitForResponse((r) => r.url().endsWith(`/conversations/${streamed.thread.id}`));
    await page.evaluate((id) => { location.hash = `#/chat/${id}`; }, streamed.thread.id);
    // Sent without a length, as its rows are read: the page parses it while it arrives.
    assert.equal((await answer).headers()['content-length'], undefined);
    await page.locator(`[data-message-id="${streamed.thread.lastId}"] .md`).first().waitFor();
    // Every message reaches the page, the first one last.
    await page.locator(`[data-message-id="${streamed.thread.firstId}"]`).waitFor({ state: 'attached' });
    assert.equal(await page.locator('.thread__row').count(), streamed.thread.count);
  } finally {
    await context.close();
    await streamed.stop();
  }
});
