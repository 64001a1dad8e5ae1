// "Notify me when a response is ready" in the desktop app: the answer's notification goes to the
// session's real notification service (dunst on a private session bus, watched with dbus-monitor),
// as the application's own, and activating it opens the conversation.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { activeWindowName, launchApp, openRoute, removeDir, signedInDataHome, startHelper, waitFor } from './lib.mjs';
import { DEMO, apiLogin, startServer } from '../e2e/lib.mjs';

const run = promisify(execFile);
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const BOX = 'textarea[aria-label="Message"]';
let server;
let token;
let bus;
let dunst;
let monitor;
let busEnv;
let scratch;
let app;

function spawnReady(cmd, args, env, ready) {
  const child = spawn(cmd, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  child.stderr.on('data', () => {});
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  return ready ? waitFor(() => ready(child.output) && child, { timeoutMs: 10_000, what: `${cmd} to start` }) : child;
}

before(async () => {
  server = await startServer();
  token = await apiLogin(server, DEMO.analyst);
  scratch = mkdtempSync(path.join(os.tmpdir(), 'brivan-notify-'));
  // A session bus of the test's own, so no notification reaches (or comes from) the machine's session. It
  // starts no services by itself: an accessibility bus started on it would outlive it in the display's
  // properties, and the apps of later tests would look for it there.
  const config = path.join(scratch, 'session.conf');
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${scratch}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  bus = await spawnReady('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {}, (out) => out.includes('\n'));
  busEnv = { DBUS_SESSION_BUS_ADDRESS: bus.output.trim().split('\n')[0], XDG_CONFIG_HOME: path.join(scratch, 'config') };
  monitor = spawnReady('dbus-monitor', ['--address', busEnv.DBUS_SESSION_BUS_ADDRESS, "interface='org.freedesktop.Notifications'"], busEnv);
  dunst = spawnReady('dunst', [], busEnv);
  await waitFor(() => run('dunstctl', ['is-paused'], { env: { ...process.env, ...busEnv } }).then(() => true), { what: 'dunst on the bus' });
  app = await launchApp({ dataHome: await signedInDataHome(server, DEMO.analyst), env: busEnv });
});
after(async () => {
  await app?.quit();
  removeDir(app?.dataHome ?? '');
  for (const child of [dunst, monitor, bus]) {
    if (!child) continue;
    child.kill('SIGTERM');
    await child.exited;
  }
  await server?.stop();
  if (scratch) removeDir(scratch);
});

/** The Notify calls dbus-monitor has seen so far: { app, replaces, title, body, actions, hints }. */
function notifyCalls() {
  return monitor.output.split(/\n(?=method call|signal|method return|error)/)
    .filter((block) => block.startsWith('method call') && block.includes('member=Notify'))
    .map((block) => {
      const strings = [...block.matchAll(/^ {3}(string|uint32) (?:"(.*)"|(\d+))$/gm)].map((m) => m[2] ?? m[3]);
      return { app: strings[0], replaces: Number(strings[1]), title: strings[3], body: strings[4], raw: block };
    });
}

/** Switches "Notify me when a response is ready" on in Settings, as the user does. */
async function switchNotificationsOn() {
  await openRoute(app, '#/settings');
  const section = await waitFor(() => app.exec(() => {
    const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Notifications');
    button?.click();
    return button?.getAttribute('aria-current') === 'page';
  }), { timeoutMs: 20_000, what: 'the Notifications section' });
  assert.ok(section);
  await app.click('[role="dialog"] [role="switch"]');
  await waitFor(() => app.exec(() => document.querySelector('[role="dialog"] [role="switch"]')?.getAttribute('aria-checked') === 'true'),
    { what: 'the switch on' });
  const saved = await waitFor(async () => {
    const r = await fetch(`${server.api}/me/customization`, { headers: { Authorization: `Bearer ${token}` } });
    return (await r.json()).preferences?.notify_on_completion === true;
  }, { what: 'the preference saved' });
  assert.ok(saved);
}

/** Another window takes the focus away from the app until the test ends. */
async function focusElsewhere(t) {
  const thief = await startHelper('focus-thief.py');
  t.after(() => thief.kill());
  await waitFor(() => app.exec(() => !document.hasFocus()), { what: 'the app to lose the focus' });
}

/**
 * Starts a new chat whose answer waits at the server until the returned `release()`; resolves to
 * the conversation's id once the request is held.
 */
async function heldAnswer(question) {
  await openRoute(app, '#/chat');
  await waitFor(() => app.exec((s) => location.hash === '#/chat' && !!document.querySelector(s), BOX), { timeoutMs: 20_000, what: 'a new chat' });
  await server.fault({ path: '/api/v1/chat', count: 1, hold: 'answer' });
  const id = (await app.wd('POST', app.s('/element'), { using: 'css selector', value: BOX }))[ELEMENT];
  await app.wd('POST', app.s(`/element/${id}/value`), { text: `${question}\uE007` });
  await waitFor(async () => (await server.gateWaiting('answer')) === 1, { timeoutMs: 20_000, what: 'the held answer' });
  return app.exec(() => location.hash.slice('#/chat/'.length));
}

async function answerEnded(conversation) {
  await server.openGate('answer');
  return waitFor(() => app.exec((c) => {
    const rows = document.querySelectorAll('.thread__row');
    if (location.hash !== `#/chat/${c}` || rows.length < 2 || document.querySelector('button[aria-label="Stop generating"]')) return null;
    return rows[rows.length - 1].innerText;
  }, conversation), { timeoutMs: 40_000, what: 'the answer to end' });
}

async function titleOf(conversation) {
  const r = await fetch(`${server.api}/conversations/${conversation}`, { headers: { Authorization: `Bearer ${token}` } });
  return (await r.json()).title;
}

test('with the preference off, an answer ending in the background sends nothing', async (t) => {
  const conversation = await heldAnswer('Summarise the liquidity policy');
  await focusElsewhere(t);
  await answerEnded(conversation);
  // Its title reaches the sidebar after the answer's end: by then a notification would have left.
  const title = await titleOf(conversation);
  await waitFor(() => app.exec((s) => document.body.innerText.includes(s), title), { what: 'the conversation in the sidebar' });
  assert.deepEqual(notifyCalls(), []);
});

test('an answer ending while the window is unfocused sends one notification, and activating it opens the conversation', async (t) => {
  await switchNotificationsOn();
  const conversation = await heldAnswer('Search the knowledge for the liquidity policy');
  await focusElsewhere(t);
  const text = await answerEnded(conversation);

  const [call] = await waitFor(() => { const calls = notifyCalls(); return calls.length ? calls : null; }, { what: 'the notification' });
  assert.equal(call.title, await titleOf(conversation));
  assert.ok(call.body && text.includes(call.body), `the answer's first line: ${call.body}`);
  assert.equal(call.app, 'Brivan Demo', 'sent as the application itself');
  assert.match(call.raw, /"default"/, 'it opens something when activated');
  assert.match(call.raw, /"image-path"/, "with the app's icon");
  assert.match(call.raw, /"desktop-entry"[\s\S]*?"pro\.brivan\.demo"/);

  // The user went on to another screen; the notification takes them back.
  await openRoute(app, '#/skills');
  await waitFor(() => app.exec(() => location.hash === '#/skills'), { what: 'another screen' });
  await run('dunstctl', ['action', '0'], { env: { ...process.env, ...busEnv } });
  await waitFor(() => app.exec((c) => location.hash === `#/chat/${c}`, conversation), { what: 'the conversation opened from the notification' });
  await waitFor(async () => (await activeWindowName()) === 'Brivan Demo', { what: 'the main window in front' });
  assert.equal(notifyCalls().length, 1, 'one notification for one answer');
});
