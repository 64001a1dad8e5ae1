// "Notify me when a response is ready" in a browser: switching it on asks the browser for
// permission, an answer that ends while the user is on another screen is announced through the Web
// Notifications API, and clicking the notification opens the conversation. The page's Notification
// is replaced by a recorder, as a headless browser shows none.
import test from 'node:test';
import assert from 'node:assert/strict';
import { DEMO, sharedServerAndBrowser } from './lib.mjs';
import { signedInPage, waitForRoute } from './frame-helpers.mjs';
import { composer, sendMessage } from './chat-page-helpers.mjs';

let server;
let browser;
sharedServerAndBrowser((shared) => { ({ server, browser } = shared); });

function recordNotifications() {
  const shown = [];
  window.__notices = shown;
  window.__asked = 0;
  class RecordedNotification {
    static permission = 'default';
    static async requestPermission() {
      window.__asked += 1;
      RecordedNotification.permission = 'granted';
      return 'granted';
    }
    constructor(title, options = {}) {
      Object.assign(this, { title, body: options.body, tag: options.tag, closed: false });
      shown.push(this);
    }
    close() { this.closed = true; }
  }
  window.Notification = RecordedNotification;
}

test('switched on, an answer ending on another screen is announced once, and the notification opens it', async () => {
  const { context, page, token } = await signedInPage(browser, server, DEMO.analyst, '/settings');
  try {
    await context.addInitScript(recordNotifications);
    await page.reload();
    await page.getByRole('dialog').getByRole('button', { name: 'Notifications', exact: true }).click();
    await page.getByRole('switch', { name: 'Notify me when a response is ready' }).click();
    await page.waitForFunction(() => window.__asked === 1 && Notification.permission === 'granted');
    assert.equal(await page.getByText('This browser does not allow notifications from this page.').count(), 0);

    await page.evaluate(() => { location.hash = '#/chat'; });
    await waitForRoute(page, '/chat');
    await server.fault({ path: '/api/v1/chat', count: 1, hold: 'answer' });
    await sendMessage(page, 'Summarise the liquidity policy');
    await page.waitForFunction(() => location.hash.startsWith('#/chat/'));
    const conversation = new URL(page.url()).hash.slice('#/chat/'.length);
    while ((await server.gateWaiting('answer')) !== 1) await page.waitForTimeout(50);
    // The user goes on elsewhere while the answer is written.
    await page.evaluate(() => { location.hash = '#/skills'; });
    await waitForRoute(page, '/skills');
    await server.openGate('answer');

    await page.waitForFunction(() => window.__notices.length === 1);
    const title = (await (await fetch(`${server.api}/conversations/${conversation}`, { headers: { Authorization: `Bearer ${token}` } })).json()).title;
    const notice = await page.evaluate(() => ({ title: window.__notices[0].title, body: window.__notices[0].body, tag: window.__notices[0].tag }));
    assert.deepEqual({ title: notice.title, tag: notice.tag }, { title, tag: conversation });
    assert.ok(notice.body.length > 0);

    await page.evaluate(() => window.__notices[0].onclick());
    await waitForRoute(page, `/chat/${conversation}`);
    await composer(page).waitFor();
    assert.equal(await page.evaluate(() => window.__notices.length), 1, 'one notification for one answer');
  } finally {
    await context.close();
  }
});
