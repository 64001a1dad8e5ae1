// A web link inside an answer opens in the system's default handler, never inside the app.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeBrowser, launchApp, openRoute, signedInDataHome, waitFor } from './lib.mjs';
import { apiLogin, DEMO, startServer, switchToolsOn } from '../e2e/lib.mjs';

const LINK = 'https://www.bis.org/bcbs/basel3.htm';

let server;
let app;
let browser;
let conversationId;

before(async () => {
  server = await startServer();
  await switchToolsOn(server);  // the answer cites what web search found
  const token = await apiLogin(server, DEMO.analyst);
  const auth = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  conversationId = (await (await fetch(`${server.api}/conversations`, { method: 'POST', headers: auth, body: '{}' })).json()).id;
  // An answer that cites a web page: the stand-in's web search links it.
  const chat = await fetch(`${server.api}/chat`, {
    method: 'POST', headers: { ...auth, Accept: 'text/event-stream' },
    body: JSON.stringify({ conversation_id: conversationId, content: 'Search the web for the latest Basel news' }),
  });
  assert.match(await chat.text(), /message_end/);

  const dataHome = await signedInDataHome(server, DEMO.analyst);
  browser = fakeBrowser(dataHome);
  app = await launchApp({ dataHome, env: browser.env });
});
after(async () => {
  await app?.quit();
  await server?.stop();
});

test('a web link in an answer opens through the system handler and the app stays put', async () => {
  await openRoute(app, `#/chat/${conversationId}`);
  const selector = `.cm-assistant .md a[href="${LINK}"]`;
  await waitFor(() => app.exec((s) => !!document.querySelector(s), selector), { timeoutMs: 20_000, what: 'the link in the answer' });
  assert.equal(await app.exec((s) => document.querySelector(s).title, selector), `Opens outside the app: ${LINK}`);
  const before = await app.exec(() => location.href);

  await app.click(selector);
  await waitFor(() => browser.opened().includes(LINK), { what: 'the system handler to be asked' });
  assert.deepEqual(browser.opened(), [LINK], 'opened once');
  assert.equal(await app.exec(() => location.href), before);
  assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), ['main'], 'no window of the app opens for it');
});
