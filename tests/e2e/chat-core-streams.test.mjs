// The chat store in the browser against the stand-in server: two conversations streaming at once,
// a refused regenerate that puts the thread back, a broken stream, and the refresh at the end.
import test from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { answerDone, composer, rows, sendMessage } from './chat-page-helpers.mjs';

// Slow enough that a long answer is still streaming while a second one starts.
process.env.VESK_STREAM_DELAY_MS = '12';

let server;
let browser;
let token;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
  token = await apiLogin(server, DEMO.analyst);
});

async function conversation(id) {
  const r = await fetch(`${server.api}/conversations/${id}`, { headers: { Authorization: `Bearer ${token}` } });
  return r.json();
}

const idOf = (page) => new URL(page.url()).hash.replace('#/chat/', '');

async function newChat() {
  const opened = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  await composer(opened.page).waitFor();
  return opened;
}

test('two conversations stream at once; leaving one keeps it going and the list refreshes at the end', async () => {
  const { context, page } = await newChat();
  try {
    await sendMessage(page, 'Long answer one: stress scenarios');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    const first = idOf(page);
    await page.getByText('Section 1', { exact: false }).first().waitFor();

    await page.getByRole('button', { name: 'New chat' }).first().click();
    await page.waitForURL((u) => u.hash === '#/chat');
    // The address changes before the new chat's page replaces the streaming one: typing earlier would go into
    // the old page's composer, which is refusing to send and about to go away.
    await rows(page).first().waitFor({ state: 'detached' });
    await sendMessage(page, 'Long answer two: liquidity');
    await page.waitForURL((u) => /#\/chat\/[^/]+$/.test(u.hash) && !u.hash.endsWith(first));
    const second = idOf(page);

    // Back to the first while both stream: its progress is there and it is still being written.
    await page.getByRole('link', { name: 'Long answer one: stress scenarios', exact: true }).click();
    await page.waitForURL((u) => u.hash === `#/chat/${first}`);
    await page.getByRole('button', { name: 'Stop generating' }).waitFor();
    await answerDone(page, 90_000);
    const shown = await rows(page).nth(1).innerText();

    // The second one finishes on its own, unseen.
    const finished = async (id) => {
      for (const until = Date.now() + 90_000; Date.now() < until; await new Promise((r) => setTimeout(r, 250))) {
        const answer = (await conversation(id)).messages.filter((m) => m.role === 'assistant').at(-1);
        if (answer) return answer.content;
      }
      throw new Error(`${id} never finished`);
    };
    for (const id of [first, second]) assert.match(await finished(id), /Ask me to go deeper/, `${id} was cut short`);
    assert.match(shown, /Ask me to go deeper/);
    // The end of each stream refetched the list: both are listed under their server titles.
    await page.locator('.sb-list').getByRole('link', { name: 'Long answer two: liquidity', exact: true }).waitFor();
  } finally {
    await context.close();
  }
});

test('a regenerate refused before any event puts the previous answer back', async () => {
  const { context, page } = await newChat();
  try {
    await sendMessage(page, 'What is a liquidity coverage ratio?');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await answerDone(page);
    const before = await rows(page).nth(1).innerText();

    await server.fault({ path: '/api/v1/chat', match: 'exact', status: 503, body: { detail: 'Planned maintenance' } });
    await rows(page).nth(1).hover();
    await page.getByRole('button', { name: 'Regenerate the answer' }).click();
    await page.getByText('Planned maintenance').first().waitFor();
    await answerDone(page);
    assert.equal(await rows(page).count(), 2);
    assert.equal(await rows(page).nth(1).innerText(), before);
  } finally {
    await context.close();
    await server.clearFaults();
  }
});

test('a stream that breaks mid-answer keeps the text and shows the failure under it', async () => {
  const { context, page } = await newChat();
  try {
    await server.fault({ path: '/api/v1/chat', match: 'exact', stream: { cut_after_events: 6 } });
    await sendMessage(page, 'Explain the capital buffers');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await answerDone(page);
    const answer = rows(page).nth(1);
    await answer.getByText('Cannot reach the server').waitFor();
    assert.equal(await rows(page).count(), 2);
  } finally {
    await context.close();
    await server.clearFaults();
  }
});
