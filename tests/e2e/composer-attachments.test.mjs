// The composer against the stand-in server: attachments and their chips, the vision note,
// uploads that fail or are still running, drops on the page, and the slash menu.
import test, { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { apiLogin, DEMO, launchBrowser, openApp, startServer } from './lib.mjs';
import { answerDone, composer, rows, sendMessage } from './chat-page-helpers.mjs';

let server;
let browser;

// A 1 × 1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const token = await apiLogin(server, DEMO.analyst);
  const r = await fetch(`${server.api}/me/shortcuts`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ command: 'standup', text: 'Write my stand-up notes\nfrom this conversation', mode: 'send' }),
  });
  assert.equal(r.status, 201);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function newChat() {
  const opened = await openApp(browser, server, { who: DEMO.analyst, hash: '#/chat' });
  await composer(opened.page).waitFor();
  return opened;
}

const picker = (page) => page.locator('input[type="file"][aria-label="Attach files"]');
const chip = (page, name) => page.locator('.composer-chip', { hasText: name });

async function pickModel(page, name) {
  await page.getByRole('button', { name: 'Pick a model' }).click();
  await page.getByRole('menuitem', { name: new RegExp(name) }).click();
}

test('attached files upload as chips, the vision note follows the model, and the send carries them', async () => {
  const { context, page } = await newChat();
  try {
    await picker(page).setInputFiles([
      { name: 'chart.png', mimeType: 'image/png', buffer: PNG },
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('twelve bytes') },
    ]);
    await chip(page, 'chart.png').and(page.locator('[data-status="ready"]')).waitFor();
    await chip(page, 'notes.txt').and(page.locator('[data-status="ready"]')).waitFor();
    assert.match(await chip(page, 'notes.txt').innerText(), /12 B/);
    assert.equal(await chip(page, 'chart.png').getAttribute('title'), `chart.png · ${PNG.length} B`);
    assert.match(await chip(page, 'chart.png').locator('img').getAttribute('src'), /^blob:/);

    await pickModel(page, 'Vesk Small 8B');
    await page.getByText("Vesk Small 8B can't see images — only text extracted from the file is available").waitFor();
    await pickModel(page, 'Vesk Experimental');
    await page.getByText("Image support for Vesk Experimental hasn't been checked yet").waitFor();
    await pickModel(page, 'Vesk Large 70B');
    await page.getByRole('note').waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Remove notes.txt' }).click();
    assert.equal(await chip(page, 'notes.txt').count(), 0);
    await sendMessage(page, 'What does this chart show?');
    await answerDone(page);
    assert.equal(await page.locator('.composer-chip').count(), 0);
    const question = rows(page).first();
    await question.getByRole('button', { name: 'Preview chart.png' }).waitFor();
    assert.doesNotMatch(await question.innerText(), /notes\.txt/);
    // The server read the attachment while answering.
    assert.match(await rows(page).nth(1).innerText(), /chart\.png/);
  } finally {
    await context.close();
  }
});

test('a refused upload leaves an error chip and a notice; the message goes without it', async () => {
  const { context, page } = await newChat();
  try {
    await server.fault({ path: '/api/v1/attachments', method: 'POST', status: 413, body: { detail: 'File is larger than the limit' } });
    await picker(page).setInputFiles([{ name: 'huge.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') }]);
    await chip(page, 'huge.pdf').and(page.locator('[data-status="error"]')).waitFor();
    assert.match(await chip(page, 'huge.pdf').innerText(), /File is larger than the limit/);
    await page.getByText('huge.pdf: File is larger than the limit').waitFor();
    await sendMessage(page, 'Summarise the policy');
    await answerDone(page);
    assert.doesNotMatch(await rows(page).first().innerText(), /huge\.pdf/);
  } finally {
    await server.clearFaults();
    await context.close();
  }
});

test('Enter waits for uploads to finish; Shift+Enter makes a new line', async () => {
  const { context, page } = await newChat();
  try {
    await server.fault({ path: '/api/v1/attachments', method: 'POST', hold: 'upload' });
    await picker(page).setInputFiles([{ name: 'slow.txt', mimeType: 'text/plain', buffer: Buffer.from('slow') }]);
    await composer(page).fill('First line');
    await composer(page).press('Enter');
    await composer(page).press('Shift+Enter');
    await composer(page).pressSequentially('second line');
    assert.equal(await composer(page).inputValue(), 'First line\nsecond line');
    assert.equal(new URL(page.url()).hash, '#/chat');
    assert.equal(await page.getByRole('button', { name: 'Send message' }).isDisabled(), true);
    await server.openGate('upload');
    await chip(page, 'slow.txt').and(page.locator('[data-status="ready"]')).waitFor();
    await composer(page).press('Enter');
    await answerDone(page);
    assert.match(await rows(page).first().innerText(), /First line\s+second line/);
  } finally {
    await server.clearFaults();
    await context.close();
  }
});

test('files dropped on the page show the overlay and become chips', async () => {
  const { context, page } = await newChat();
  try {
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['dropped text'], 'dropped.txt', { type: 'text/plain' }));
      const target = document.querySelector('.chat-page');
      target.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      window.__drop = () => target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.getByText('Drop files to attach').waitFor();
    await page.getByText('They are attached to this conversation').waitFor();
    await page.evaluate(() => window.__drop());
    await page.getByText('Drop files to attach').waitFor({ state: 'detached' });
    await chip(page, 'dropped.txt').and(page.locator('[data-status="ready"]')).waitFor();

    // In a browser a dropped file address cannot be read: the notice says so.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/uri-list', 'file:///tmp/elsewhere.pdf');
      document.querySelector('.chat-page').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.getByText('Some dropped files could not be read — use the attach button instead.').waitFor();
  } finally {
    await context.close();
  }
});

test('the slash menu lists, filters, is driven by keys and dismissed by Escape', async () => {
  const { context, page } = await newChat();
  try {
    const menu = page.getByRole('listbox', { name: 'Slash commands' });
    const names = async () => (await menu.getByRole('option').allInnerTexts()).map((t) => t.split(/\s/)[0]);
    await composer(page).fill('/');
    assert.deepEqual(await names(), ['/summarize', '/simplify', '/translate', '/table', '/standup']);
    await composer(page).fill('/c');
    await menu.waitFor({ state: 'detached' });
    await composer(page).fill('/s');
    assert.deepEqual(await names(), ['/summarize', '/simplify', '/standup']);
    assert.match(await menu.getByRole('option').first().innerText(), /Nothing to compact yet/);

    await composer(page).press('Escape');
    await menu.waitFor({ state: 'detached' });
    await composer(page).press('i');
    assert.equal(await menu.count(), 0, 'dismissal lasts while the text is a slash word');
    await composer(page).fill('');
    await composer(page).fill('/t');
    await menu.waitFor();
    // Down twice wraps to the first of the two matches.
    await composer(page).press('ArrowDown');
    await composer(page).press('ArrowDown');
    await composer(page).press('Enter');
    assert.equal(await composer(page).inputValue(), 'Translate your previous answer to Russian.');
    assert.equal(await menu.count(), 0);

    await composer(page).fill('/stand');
    await menu.getByRole('option', { name: /standup/ }).click();
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await answerDone(page);
    assert.match(await rows(page).first().innerText(), /Write my stand-up notes\s+from this conversation/);
  } finally {
    await context.close();
  }
});
