// Script each first screen waits for, measured in the running desktop app: its start-up trace
// reports the embedded scripts (Brotli bytes, as stored in the executable) served before the
// screen was drawn. The sign-in form and the signed-in chat each have a budget; an import that
// drags a library into a first screen fails here. Runs under Xvfb. The same interface in a browser
// (headless Chromium) has a budget for its sign-in form too, measured from what the page fetched.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer } from '../e2e/lib.mjs';
import { APP, SCRIPT_BUDGET, signInByKeyboard, signedOutHome, start } from '../../bench/startup/measure.mjs';
import { signInScripts } from '../../bench/startup/browser.mjs';
import { forgetStaleAccessibilityBus, removeDir, tempDataHome } from './lib.mjs';

let server;
let home;
let app;

before(async () => {
  server = await startServer();
  home = tempDataHome();
  signedOutHome(home, server.url);
});

after(async () => {
  await app?.stop();
  server?.stop();
  if (home) removeDir(home);
});

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

test('the sign-in screen and the signed-in chat load no more script than their budgets', async () => {
  await forgetStaleAccessibilityBus();
  app = start(APP, { XDG_DATA_HOME: home, BRIVAN_TRACE_STARTUP: '1', BRIVAN_DIAG: '' });
  const signInScreen = await app.until((lines) => lines[0], 'the sign-in screen');
  assert.equal(signInScreen.screen, 'login');
  assert.ok(signInScreen.scripts.length > 0, 'the trace saw the scripts the screen loaded');
  assert.ok(signInScreen.script_br_bytes <= SCRIPT_BUDGET.login,
    `sign-in screen: ${kb(signInScreen.script_br_bytes)} of script > ${kb(SCRIPT_BUDGET.login)} (${signInScreen.scripts.join(', ')})`);

  await signInByKeyboard();
  const chat = await app.until((lines) => lines.find((l) => l.after_sign_in_ms !== undefined), 'the chat after signing in');
  assert.ok(chat.script_br_bytes > signInScreen.script_br_bytes, 'the chat needed the workspace\'s own chunks');
  assert.ok(chat.script_br_bytes <= SCRIPT_BUDGET.chat,
    `signed-in chat: ${kb(chat.script_br_bytes)} of script > ${kb(SCRIPT_BUDGET.chat)} (${chat.scripts.join(', ')})`);
});

test('a browser fetches no more script than its budget before the sign-in form, and the workspace\'s after it', async () => {
  const browser = await launchBrowser();
  try {
    const signIn = await signInScripts(browser, server, { thenLoaded: true });
    assert.ok(signIn.scripts.some((name) => name.startsWith('LoginScreen-')), `the form's own chunk was measured (${signIn.scripts.join(', ')})`);
    assert.ok(signIn.bytes <= SCRIPT_BUDGET.browserLogin,
      `browser sign-in screen: ${kb(signIn.bytes)} of script > ${kb(SCRIPT_BUDGET.browserLogin)} (${signIn.scripts.join(', ')})`);
    // Left alone on the form, the page goes on to the workspace's code, so signing in does not wait
    // for it: `thenLoaded` waits for that script, and the test fails when none follows the form.
  } finally {
    await browser.close();
  }
});
