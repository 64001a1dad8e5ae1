// The chat page against the stand-in server: a new chat, streaming, stop, regenerate, edit,
// a failed answer, compaction and following the newest message.
import test from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, openApp, sharedServerAndBrowser } from './lib.mjs';
import { answerDone, chatPath, composer, rows, sendMessage } from './chat-page-helpers.mjs';

// Slow enough to act while an answer streams; the short answers still finish in about a second.
process.env.VESK_STREAM_DELAY_MS = '12';

let server;
let browser;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
});

async function newChat() {
  const opened = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  await composer(opened.page).waitFor();
  return opened;
}

test('the first message creates the conversation, moves to its address and streams the answer', async () => {
  const { context, page } = await newChat();
  try {
    await page.getByRole('heading', { name: 'What can I help with?' }).waitFor();
    // The answer waits at a gate, so the state before its first word stays on screen to be seen:
    // a short answer would otherwise be written before a busy machine gets to look.
    await server.fault({ path: '/api/v1/chat', match: 'exact', method: 'POST', hold: 'answer' });
    // The new chat's page goes on under the conversation's address: it is not drawn again.
    await page.evaluate(() => { document.querySelector('.frame__page').dataset.mark = 'new-chat'; });
    await sendMessage(page, 'What are the liquidity limits?');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    // The question and the answer's placeholder show at once, while it is on its way.
    await page.getByText('Generating', { exact: true }).first().waitFor();
    assert.equal(await rows(page).count(), 2);
    assert.match(await rows(page).first().innerText(), /What are the liquidity limits\?/);
    await server.openGate('answer');
    await answerDone(page);
    const answer = await rows(page).nth(1).innerText();
    assert.match(answer, /Key points/);
    assert.match(answer, /Ask me to go deeper/);
    // The composer is empty and ready for the next question; the sidebar lists the new chat.
    assert.equal(await composer(page).inputValue(), '');
    const id = chatPath(page).split('/').pop();
    await page.locator(`a[href="#/chat/${id}"]`).first().waitFor();
    const mark = () => page.evaluate(() => document.querySelector('.frame__page')?.dataset.mark ?? null);
    assert.equal(await mark(), 'new-chat');

    // Nor when the frame is drawn again (the window narrowed to the drawer layout): a draft stays.
    await composer(page).fill('a draft');
    await page.setViewportSize({ width: 700, height: 800 });
    await page.locator('.frame__sidebar').waitFor({ state: 'detached' });
    assert.equal(await mark(), 'new-chat');
    assert.equal(await composer(page).inputValue(), 'a draft');

    // "New chat" starts afresh.
    await page.getByRole('button', { name: 'New chat' }).first().click();
    await page.getByRole('heading', { name: 'What can I help with?' }).waitFor();
    assert.equal(await mark(), null);
    assert.equal(await composer(page).inputValue(), '');
  } finally {
    await server.clearFaults();
    await context.close();
  }
});

test('stop keeps the text written so far; regenerate and edit-and-resend replace the turn', async () => {
  const { context, page } = await newChat();
  try {
    await sendMessage(page, 'Write a long answer about the stress scenarios');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await page.getByText('Section 2', { exact: false }).first().waitFor();
    await page.getByRole('button', { name: 'Stop generating' }).click();
    await answerDone(page, 5_000);
    const stopped = await rows(page).nth(1).innerText();
    await page.waitForTimeout(500);
    assert.equal(await rows(page).nth(1).innerText(), stopped, 'the stopped answer changed');
    assert.match(stopped, /Section 2/);
    assert.doesNotMatch(stopped, /Ask me to go deeper/);

    await rows(page).nth(1).hover();
    await page.getByRole('button', { name: 'Regenerate the answer' }).click();
    await answerDone(page, 60_000);
    assert.equal(await rows(page).count(), 2);
    assert.match(await rows(page).nth(1).innerText(), /Ask me to go deeper/);

    await rows(page).first().hover();
    await page.getByRole('button', { name: 'Edit and resend' }).click();
    const editor = page.getByRole('textbox', { name: 'Edit the message' });
    await editor.fill('Which limits apply to large exposures?');
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await answerDone(page);
    assert.equal(await rows(page).count(), 2);
    assert.match(await rows(page).first().innerText(), /Which limits apply to large exposures\?/);
    assert.doesNotMatch(await page.locator('.thread').innerText(), /Write a long answer/);
  } finally {
    await context.close();
  }
});

test('a failed answer shows its error under the answer', async () => {
  const { context, page } = await newChat();
  try {
    await sendMessage(page, 'Use the unavailable model please');
    await answerDone(page);
    const answer = rows(page).nth(1);
    await answer.getByText('No model endpoint is available right now. Try again in a moment.').waitFor();
    // Sending again still works after the failure.
    await sendMessage(page, 'And now a normal question');
    await answerDone(page);
    assert.equal(await rows(page).count(), 4);
  } finally {
    await context.close();
  }
});

test('"/compact" folds the earlier turns behind a divider that opens on the summary', async () => {
  const { context, page } = await newChat();
  try {
    // Without a conversation there is nothing to compact.
    await composer(page).fill('/co');
    await page.getByRole('option', { name: /\/compact.*Nothing to compact yet/ }).waitFor();
    await sendMessage(page, 'First question about the ratios');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await answerDone(page);
    await sendMessage(page, 'Second question about the exposures');
    await answerDone(page);

    await composer(page).fill('/co');
    const listed = await page.getByRole('listbox', { name: 'Slash commands' }).getByRole('option').allInnerTexts();
    assert.equal(listed.length, 1);
    assert.match(listed[0], /\/compact/);
    await composer(page).press('Enter');
    const divider = page.getByRole('button', { name: 'Context compacted · 2 messages' });
    await divider.waitFor();
    assert.equal(await composer(page).inputValue(), '');
    assert.equal(await rows(page).count(), 2, 'only the last turn stays in view');
    await divider.click();
    await page.getByText('Summary of the folded messages').waitFor();
    assert.match(await page.locator('.compacted__summary').innerText(), /First question about the ratios/);
    assert.equal(await rows(page).count(), 4);

    // Once more with only the latest exchange left: said as such, not reported as a compaction.
    await composer(page).fill('/co');
    await composer(page).press('Enter');
    await page.getByText('Nothing to compact yet: only the latest exchange is in the context.').waitFor();
    assert.equal(await page.getByText(/Context compacted: 0 messages/).count(), 0);
    await page.getByRole('button', { name: 'Context compacted · 2 messages' }).waitFor();
  } finally {
    await context.close();
  }
});

test('scrolling up while an answer streams stops following; the button resumes it', async () => {
  const { context, page } = await newChat();
  try {
    await sendMessage(page, 'Write an essay on the liquidity position');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await page.getByText('Section 3', { exact: false }).first().waitFor();
    const latest = page.getByRole('button', { name: 'Scroll to the latest message' });
    assert.equal(await latest.count(), 0, 'shown while following');
    const scroller = page.locator('.chat-scroll');
    await scroller.hover();
    await page.mouse.wheel(0, -1500);
    await latest.waitFor();
    const top = await scroller.evaluate((el) => el.scrollTop);
    await page.waitForTimeout(400);
    assert.equal(await scroller.evaluate((el) => el.scrollTop), top, 'the view moved while not following');

    await latest.click();
    await latest.waitFor({ state: 'detached' });
    // Following again: the view reaches the end of the growing answer (the scroll there may be animated).
    await page.waitForFunction(() => {
      const el = document.querySelector('.chat-scroll');
      return el.scrollHeight - el.scrollTop - el.clientHeight <= 64;
    });
    await page.getByRole('button', { name: 'Stop generating' }).click();
  } finally {
    await context.close();
  }
});
