// The chat page in the desktop web view: a screenshot on the system clipboard, pasted into the
// composer with Ctrl+V, becomes a PNG attachment; the thread follows a streamed answer to its end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, openRoute, signedInDataHome, startHelper, waitFor } from './lib.mjs';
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

/** Owns a 2 × 2 image on the clipboard until the test ends. */
async function imageOnClipboard(t) {
  const owner = await startHelper('clipboard-image.py');
  t.after(() => owner.kill());
}

test('Ctrl+V with an image on the clipboard attaches it as a PNG screenshot', async (t) => {
  await openRoute(app, '#/chat');
  const box = 'textarea[aria-label="Message"]';
  await waitFor(() => app.exec((s) => !!document.querySelector(s), box), { timeoutMs: 20_000, what: 'the composer' });
  await imageOnClipboard(t);

  const el = await app.wd('POST', app.s('/element'), { using: 'css selector', value: box });
  const id = el['element-6066-11e4-a52e-4f735466cecf'];
  await app.wd('POST', app.s(`/element/${id}/click`), {});
  // Control down, "v", all keys up.
  await app.wd('POST', app.s(`/element/${id}/value`), { text: '\uE009v\uE000' });

  const chip = await waitFor(() => app.exec(() => {
    const c = document.querySelector('.composer-chip--image[data-status="ready"]');
    const img = c?.querySelector('img');
    if (!c || !img?.complete || !img.naturalWidth) return null;
    return { title: c.getAttribute('title'), width: img.naturalWidth, height: img.naturalHeight, chips: document.querySelectorAll('.composer-chip').length };
  }), { timeoutMs: 10_000, what: 'the screenshot chip' });
  assert.match(chip.title, /^screenshot-\d{13}\.png · \d+ B$/);
  assert.deepEqual([chip.width, chip.height], [2, 2]);
  assert.equal(chip.chips, 1, 'one read, one attachment');
  // Nothing textual was pasted.
  assert.equal(await app.exec((s) => document.querySelector(s).value, box), '');
});

test('in the desktop web view the thread follows an answer to its end', async () => {
  // Through another section, so the new chat starts without the pasted chip.
  await openRoute(app, '#/skills');
  await waitFor(() => app.exec(() => !document.querySelector('textarea[aria-label="Message"]')), { what: 'the chat page to go' });
  await openRoute(app, '#/chat');
  const box = 'textarea[aria-label="Message"]';
  await waitFor(() => app.exec((s) => !!document.querySelector(s) && !document.querySelector('.composer-chip'), box), { timeoutMs: 20_000, what: 'an empty composer' });
  const el = await app.wd('POST', app.s('/element'), { using: 'css selector', value: box });
  const id = el['element-6066-11e4-a52e-4f735466cecf'];
  // "\uE007" is Enter.
  await app.wd('POST', app.s(`/element/${id}/value`), { text: 'Search the knowledge for the liquidity policy and build an html page\uE007' });
  await waitFor(() => app.exec(() => location.hash.startsWith('#/chat/') && !!document.querySelector('.thread__row')
    && !document.querySelector('button[aria-label="Stop generating"]')), { timeoutMs: 40_000, what: 'the answer' });
  const view = await waitFor(async () => {
    const v = await app.exec(() => {
      const s = document.querySelector('.chat-scroll');
      return { gap: s.scrollHeight - s.scrollTop - s.clientHeight, tall: s.scrollHeight > s.clientHeight, latest: !!document.querySelector('.chat-latest') };
    });
    return v.gap <= 64 ? v : null;
  }, { timeoutMs: 5_000, what: 'the end of the thread in view' });
  assert.ok(view.tall, 'the answer is longer than the view');
  assert.equal(view.latest, false, 'no "Scroll to the latest message" while following');
});
