// A server writing as many answers as it takes (here one, `--max-streams 1`) refuses the next send with 503
// and Retry-After: the chat says the server is busy and when to try again, keeps the message, and Retry sends
// it again once a slot is free.
import test, { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, STATE_TIMEOUT_MS, apiLogin, launchBrowser, startServer } from './lib.mjs';
import { signedInPage } from './frame-helpers.mjs';
import { composer, rows, sendMessage } from './chat-page-helpers.mjs';

let server;
let browser;
before(async () => {
  // Slow deltas keep the answer that holds the only slot going for as long as the test needs it.
  process.env.VESK_STREAM_DELAY_MS = '200';
  server = await startServer(['--max-streams', '1']);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

/** Starts an answer through the API and resolves once it streams; `stop()` lets the slot go. */
async function holdTheOnlySlot() {
  const token = await apiLogin(server, DEMO.analyst);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${server.api}/conversations`, { method: 'POST', headers, body: '{}' })).json();
  const controller = new AbortController();
  const r = await fetch(`${server.api}/chat`, {
    method: 'POST', headers: { ...headers, Accept: 'text/event-stream' }, signal: controller.signal,
    body: JSON.stringify({ conversation_id: conv.id, content: 'write an essay on the ratios' }),
  });
  assert.equal(r.status, 200);
  const reader = r.body.getReader();
  let text = '';
  while (!text.includes('event: message_start')) {
    const { value, done } = await reader.read();
    assert.ok(!done, 'the holding answer ended early');
    text += new TextDecoder().decode(value);
  }
  return { stop: () => controller.abort() };
}

test('a send refused at the stream cap says the server is busy and is sent again with Retry', async () => {
  const holder = await holdTheOnlySlot();
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/chat');
  try {
    await sendMessage(page, 'What does the liquidity policy say?');
    const error = page.locator('.cm-error');
    await error.waitFor({ timeout: STATE_TIMEOUT_MS });
    assert.equal((await error.locator('.cm-error__text').textContent()).trim(), 'The server is busy right now. Try again in 5 seconds.');
    assert.equal(await composer(page).inputValue(), '');
    assert.equal(await rows(page).count(), 2, 'the question stays, with the refused answer under it');

    holder.stop();
    // The server lets the slot go once it notices the client left; until then a retry is refused again.
    const deadline = Date.now() + STATE_TIMEOUT_MS;
    while (await error.count()) {
      assert.ok(Date.now() < deadline, 'the retry was never accepted');
      const retry = page.getByRole('button', { name: 'Retry' });
      if (await retry.count()) await retry.click();
      await page.waitForTimeout(200);
    }
    await page.locator('button[aria-label="Stop generating"]').waitFor({ timeout: STATE_TIMEOUT_MS });
    assert.equal(await rows(page).count(), 2, 'the same question, answered this time');
  } finally {
    await context.close();
  }
});
