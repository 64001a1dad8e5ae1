// The interface language chosen in the desktop app's settings is there again after the app is
// closed and started anew.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, openRoute, removeDir, signedInDataHome, waitFor } from './lib.mjs';
import { apiLogin, DEMO, startServer } from '../e2e/lib.mjs';

let server;
let dataHome;
before(async () => {
  server = await startServer();
  dataHome = await signedInDataHome(server, DEMO.analyst);
});
after(async () => {
  await server?.stop();
  if (dataHome) removeDir(dataHome);
});

const pageLanguage = (app) => app.exec(() => document.documentElement.lang);
const bodyText = (app) => app.exec(() => document.body.innerText);

async function storedLanguage() {
  const token = await apiLogin(server, DEMO.analyst);
  const answer = await (await fetch(`${server.api}/me/customization`, { headers: { Authorization: `Bearer ${token}` } })).json();
  return answer.preferences.ui_language;
}

test('Russian chosen in the settings survives closing and restarting the app', async () => {
  let app = await launchApp({ dataHome });
  try {
    await waitFor(async () => (await bodyText(app)).includes('Skills'), { timeoutMs: 20_000, what: 'the signed-in frame' });
    await openRoute(app, '#/settings');
    await waitFor(async () => (await bodyText(app)).includes('Customize how the assistant works for you.'), { timeoutMs: 20_000, what: 'the settings dialog' });
    await app.exec(() => {
      const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Language');
      button.click();
    });
    const changed = await app.exec(() => new Promise((resolve) => {
      const find = () => [...document.querySelectorAll('[role="dialog"] select')]
        .find((s) => s.labels?.[0]?.textContent === 'Interface language');
      const pick = () => {
        const select = find();
        if (!select) { requestAnimationFrame(pick); return; }
        // The value setter React watches, then the event it listens to.
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'ru');
        select.dispatchEvent(new Event('change', { bubbles: true }));
        resolve(true);
      };
      pick();
    }));
    assert.equal(changed, true);
    await waitFor(async () => (await pageLanguage(app)) === 'ru', { what: 'the Russian interface' });
    await waitFor(async () => (await bodyText(app)).includes('Навыки'), { what: 'Russian texts' });
    await waitFor(async () => (await storedLanguage()) === 'ru', { what: 'the saved preference' });
    await app.quit();

    app = await launchApp({ dataHome });
    await waitFor(async () => (await pageLanguage(app)) === 'ru', { timeoutMs: 20_000, what: 'Russian after the restart' });
    await waitFor(async () => (await bodyText(app)).includes('Навыки'), { what: 'the Russian sidebar' });
    assert.equal((await bodyText(app)).includes('Skills'), false, 'no English sidebar entry is left');
  } finally {
    await app.quit();
  }
});
