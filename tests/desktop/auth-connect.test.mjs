// First start of the desktop app: with a built-in demonstration address and no stored address,
// the app connects by itself and shows the sign-in screen; "Change server" offers the form.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { BUILD_DIR, launchApp, waitFor } from './lib.mjs';
import { startServer } from '../e2e/lib.mjs';

/** The demonstration address this build carries (a CMake cache setting). */
function demoAddress() {
  const cache = readFileSync(path.join(BUILD_DIR, 'CMakeCache.txt'), 'utf8');
  return cache.match(/^BRIVAN_DEMO_SERVER_URL:STRING=(.*)$/m)?.[1]?.trim() ?? '';
}

const demo = new URL(demoAddress() || 'http://127.0.0.1:8000');
let server;
before(async () => { server = await startServer(['--host', demo.hostname, '--port', demo.port || '80']); });
after(async () => { await server?.stop(); });

const hash = (app) => app.exec(() => location.hash);
const text = (app) => app.exec(() => document.body.innerText);

test('connects to the demonstration server by itself and shows sign-in', async () => {
  const app = await launchApp();
  try {
    await waitFor(async () => (await hash(app)) === '#/login', { timeoutMs: 15_000, what: 'the sign-in screen' });
    await waitFor(async () => (await text(app)).includes('Sign in with Demo SSO'), { what: 'the providers' });
    const stored = await app.exec(() => window.__BRIVAN_IPC__ !== undefined);
    assert.equal(stored, true);
    assert.ok((await text(app)).includes(demo.origin), 'the footer shows the server address');
  } finally {
    await app.quit();
  }
});

test('"Change server" during the automatic connection shows the form with no error', async () => {
  // The automatic check is held at the server until the form is open, however long the start takes.
  await server.fault({ path: '/api/v1/health', count: 1, hold: 'health' });
  const app = await launchApp();
  try {
    await waitFor(async () => (await text(app)).includes('Connecting to demo server…'), { what: 'the automatic connection' });
    await app.click('.auth__card button');
    await waitFor(async () => (await text(app)).includes('Connect to server'), { what: 'the connect form' });
    const state = await app.exec(() => ({
      value: document.querySelector('input')?.value,
      errors: document.querySelectorAll('[role="alert"], [aria-invalid="true"]').length,
    }));
    assert.equal(state.value, demo.origin);
    assert.equal(state.errors, 0);
    await waitFor(async () => (await server.gateWaiting('health')) === 1, { what: 'the held check' });
    await server.openGate('health');
    await waitFor(async () => (await server.gateWaiting('health')) === 0, { what: 'the check answered' });
    // The held check was cancelled (its request aborted or its answer ignored): once the server has answered
    // it, the page is still where the user went.
    assert.equal(await hash(app), '#/connect', 'the cancelled check does not move on');
    assert.equal((await app.exec(() => document.querySelectorAll('[role="alert"]').length)), 0);
  } finally {
    await app.quit();
    await server.clearFaults();
  }
});
