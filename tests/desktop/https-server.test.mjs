// A workspace server behind HTTPS with an organisation's certificates, as the desktop app meets it:
// nginx with certificates made here by openssl in front of the stand-in, and the real app.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, openRoute, removeDir, tempDataHome, waitFor } from './lib.mjs';
import { appWithTrustStore, certTime, certificateFactory, startTlsFront } from './tls.mjs';
import { DEMO, startServer } from '../e2e/lib.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
let server;
let front;
let certs;
let dir;
let selfSigned;

before(async () => {
  server = await startServer();
  dir = mkdtempSync(path.join(os.tmpdir(), 'brivan-tls-'));
  certs = certificateFactory(dir);
  selfSigned = await certs.server();
  front = await startTlsFront(dir, server.url, selfSigned);
});
after(async () => {
  await front?.stop();
  await server?.stop();
  if (dir) removeDir(dir);
});

/** A data home whose session knows the server's address but holds no sign-in (a signed-out user). */
function signedOutAt(url, dataHome = tempDataHome()) {
  mkdirSync(path.join(dataHome, 'pro.brivan.demo'), { recursive: true });
  const session = { state: { url, token: null, user: null, mustChangePassword: false }, version: 0 };
  writeFileSync(path.join(dataHome, 'pro.brivan.demo', 'brivan.json'), JSON.stringify({ 'brivan-session': JSON.stringify(session) }));
  return dataHome;
}

async function typeInto(app, selector, text) {
  const id = (await app.wd('POST', app.s('/element'), { using: 'css selector', value: selector }))[ELEMENT];
  await app.wd('POST', app.s(`/element/${id}/clear`), {});
  await app.wd('POST', app.s(`/element/${id}/value`), { text });
}

async function signIn(app) {
  await waitFor(() => app.exec(() => location.hash === '#/login' && !!document.querySelector('input[autocomplete="username"]')),
    { timeoutMs: 20_000, what: 'the sign-in screen' });
  await typeInto(app, 'input[autocomplete="username"]', DEMO.analyst.username);
  await typeInto(app, 'input[autocomplete="current-password"]', DEMO.analyst.password);
  await app.click('form button[type="submit"]');
}

const trustFile = (dataHome) => path.join(dataHome, 'pro.brivan.demo', 'trusted-certificates.json');

/** The connect screen's check of the stored address, and the certificate notice it ends with (or null). */
async function checkFromConnectScreen(app) {
  await openRoute(app, '#/connect');
  await waitFor(() => app.exec(() => location.hash === '#/connect' && !!document.querySelector('input[autocomplete="url"]')
    && !!document.querySelector('form button[type="submit"]:not([disabled])')), { what: 'the connect form' });
  await app.click('form button[type="submit"]');
  return waitFor(() => app.exec(() => {
    if (location.hash === '#/login') return { passed: true };
    const notice = document.querySelector('.auth-cert');
    if (!notice) return null;
    const fingerprint = (which) => notice.querySelector(`[data-fingerprint="${which}"]`)?.textContent ?? null;
    return {
      passed: false,
      problems: notice.dataset.problems.split(' ').filter(Boolean),
      changed: notice.dataset.changed === 'true',
      presented: fingerprint('presented'),
      previous: fingerprint('previous'),
      trust: !!notice.querySelector('[data-action="trust-certificate"]'),
      text: notice.innerText,
    };
  }), { timeoutMs: 20_000, what: 'the check to end' });
}

test('a self-signed certificate is explained, trusted knowingly and holds for the API, the stream and a restart; a changed one is asked about again; About forgets it', async () => {
  const dataHome = signedOutAt(front.url);
  try {
    let app = await launchApp({ dataHome });
    try {
      const notice = await checkFromConnectScreen(app);
      assert.equal(notice.passed, false, 'an unknown authority is not passed silently');
      assert.deepEqual(notice.problems, ['unknown_authority']);
      assert.equal(notice.presented, selfSigned.fingerprint);
      assert.equal(notice.trust, true);
      assert.match(notice.text, /This server's certificate is not trusted/);
      assert.match(notice.text, /installing your organisation's certificate authority/);
      assert.doesNotMatch(notice.text, /Cannot reach the server/);

      await app.click('[data-action="trust-certificate"]');
      await signIn(app);

      const box = 'textarea[aria-label="Message"]';
      await waitFor(() => app.exec((s) => !!document.querySelector(s), box), { timeoutMs: 30_000, what: 'the chat after signing in' });
      await typeInto(app, box, 'Summarise the liquidity policy\uE007');
      const answer = await waitFor(() => app.exec(() => {
        const rows = document.querySelectorAll('.thread__row');
        if (!location.hash.startsWith('#/chat/') || rows.length < 2 || document.querySelector('button[aria-label="Stop generating"]')) return null;
        return { text: rows[rows.length - 1].innerText.trim(), conversation: location.hash.slice('#/chat/'.length) };
      }), { timeoutMs: 60_000, what: 'the streamed answer' });
      assert.ok(answer.text.length > 20, `an answer streamed through the TLS front: ${answer.text}`);
      await app.quit();

      // The next start trusts the certificate from the first request on.
      app = await launchApp({ dataHome });
      await openRoute(app, `#/chat/${answer.conversation}`);
      const again = await waitFor(() => app.exec(() => {
        const rows = document.querySelectorAll('.thread__row');
        return rows.length >= 2 ? rows[rows.length - 1].innerText.trim() : null;
      }), { timeoutMs: 30_000, what: 'the conversation read again after a restart' });
      assert.ok(again.length > 20);
      const stored = JSON.parse(readFileSync(trustFile(dataHome), 'utf8'));
      assert.equal(stored[`localhost:${front.port}`].sha256, selfSigned.fingerprint);
    } finally {
      await app.quit();
    }

    // Signed out again: the stored trust stays. The server then presents another certificate.
    const renewed = await certs.server();
    await front.present(renewed);
    signedOutAt(front.url, dataHome);
    app = await launchApp({ dataHome });
    try {
      const notice = await checkFromConnectScreen(app);
      assert.equal(notice.passed, false, 'a changed certificate is never accepted silently');
      assert.equal(notice.changed, true);
      assert.equal(notice.previous, selfSigned.fingerprint);
      assert.equal(notice.presented, renewed.fingerprint);
      assert.match(notice.text, /This server's certificate has changed/);
      assert.equal(notice.trust, true, 'asked again');
      await app.click('[data-action="trust-certificate"]');
      await signIn(app);

      // Settings → About shows the certificate trusted for the server, and forgets it on request.
      await waitFor(() => app.exec(() => !!document.querySelector('textarea[aria-label="Message"]')), { timeoutMs: 30_000, what: 'the chat' });
      await openRoute(app, '#/settings');
      await waitFor(() => app.exec(() => {
        [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'About')?.click();
        return !!document.querySelector('.settings-about__fingerprint');
      }), { timeoutMs: 20_000, what: 'the trusted certificate in About' });
      assert.equal(await app.exec(() => document.querySelector('.settings-about__fingerprint').textContent), renewed.fingerprint);
      await app.click('.settings-about__certificate button');
      await waitFor(() => app.exec(() => {
        const danger = [...document.querySelectorAll('[role="dialog"] .ui-button--danger')].find((b) => b.textContent.trim() === 'Forget');
        danger?.click();
        return !!danger;
      }), { what: 'the question' });
      await waitFor(() => app.exec(() => !document.querySelector('.settings-about__fingerprint')), { what: 'the certificate forgotten' });
      assert.deepEqual(JSON.parse(readFileSync(trustFile(dataHome), 'utf8')), {});
    } finally {
      await app.quit();
    }
  } finally {
    removeDir(dataHome);
  }
});

test('an expired, a not yet valid and a misnamed certificate are refused with their reasons and cannot be trusted', async () => {
  const cases = [
    { problem: 'expired', text: /It expired on/, cert: await certs.server({ start: certTime(-60), end: certTime(-30) }) },
    { problem: 'not_yet_valid', text: /It is not valid before/, cert: await certs.server({ start: certTime(10), end: certTime(40) }) },
    { problem: 'name_mismatch', text: /It was issued for another name than localhost/, cert: await certs.server({ name: 'vesk.example', san: 'DNS:vesk.example' }) },
  ];
  for (const { problem, text, cert } of cases) {
    await front.present(cert);
    const app = await launchApp({ dataHome: signedOutAt(front.url) });
    try {
      const notice = await checkFromConnectScreen(app);
      assert.equal(notice.passed, false, problem);
      assert.ok(notice.problems.includes(problem), `${problem}: ${notice.problems.join()}`);
      assert.equal(notice.presented, cert.fingerprint);
      assert.equal(notice.trust, false, `no trust offered for ${problem}`);
      assert.match(notice.text, text);
      assert.match(notice.text, /cannot be trusted from here/);
      // Nor can a page script trust it past the screen.
      const refused = await app.exec((url, sha256) => window.__BRIVAN_IPC__.invoke('tls_trust', { url, sha256 }).then(() => 'trusted', (e) => e.message),
        front.url, cert.fingerprint);
      assert.match(refused, /cannot be trusted/, problem);
    } finally {
      await app.quit();
      removeDir(app.dataHome);
    }
  }
});

test("a certificate of the organisation's authority installed on the machine connects with no question", async (t) => {
  const authority = await certs.authority('Brivan Test Root CA');
  const wrapper = await appWithTrustStore(dir, authority.cert);
  if (!wrapper) {
    t.skip('this machine allows no unprivileged mount namespaces for a test-only trust store');
    return;
  }
  await front.present(await certs.server({ issuer: authority }));
  const app = await launchApp({ dataHome: signedOutAt(front.url), binary: wrapper });
  try {
    const result = await checkFromConnectScreen(app);
    assert.equal(result.passed, true, `no certificate question: ${JSON.stringify(result)}`);
    await waitFor(() => app.exec(() => !!document.querySelector('input[autocomplete="username"]')), { what: 'the sign-in form' });
  } finally {
    await app.quit();
    removeDir(app.dataHome);
  }
});
