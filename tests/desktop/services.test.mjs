// Shell services that meet the desktop: the native save dialog with the file write, the clipboard
// image, and the editing shortcuts reaching the web view.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { ROOT, activeWindowName, launchApp, removeDir, tempDataHome, waitFor, x11Windows } from './lib.mjs';

const xdo = (...args) => promisify(execFile)('xdotool', args.map(String));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let home;

before(async () => {
  home = tempDataHome();
  app = await launchApp({ env: { HOME: home } });
});

after(async () => {
  await app?.quit();
  if (home) removeDir(home);
});

async function focusMain() {
  await waitFor(async () => {
    await app.invoke('plugin:window|set_focus', { label: 'main' });
    return (await activeWindowName()) === 'Brivan Demo';
  }, { what: 'main window focused', intervalMs: 200 });
}

/** Starts the save dialog from the page; the answer is awaited later with `saveAnswer`. */
async function openSaveDialog(name) {
  await app.exec((n) => {
    window.__save = window.__BRIVAN_IPC__.invoke('plugin:dialog|save', { options: { defaultPath: n } })
      .then((p) => ({ path: p }), (e) => ({ error: e.message }));
  }, name);
  // The dialog is a second native window of the app, with the input focus.
  const dialog = await waitFor(async () => {
    const wins = await x11Windows('^Brivan Demo$');
    return wins.length === 2 && wins.find((w) => w.width !== 1280 || w.height !== 800);
  }, { what: 'save dialog' });
  await pause(500);
  // No window manager under Xvfb: give the dialog the keyboard as one would.
  await xdo('windowfocus', '--sync', dialog.id);
}
const saveAnswer = () => waitFor(() => app.exec(() => window.__save), { what: 'dialog answer' });

test('the save dialog returns the chosen path and the bytes are written there', async () => {
  await openSaveDialog('audit export.jsonl');
  await xdo('key', 'Return');
  const { path: chosen } = await saveAnswer();
  assert.equal(chosen, path.join(home, 'audit export.jsonl'));
  await app.exec((p) => window.__BRIVAN_IPC__.invoke('plugin:fs|write_file', new TextEncoder().encode('{"a":1}\n'),
    { headers: { path: encodeURIComponent(p) } }), chosen);
  assert.equal(readFileSync(chosen, 'utf8'), '{"a":1}\n');
});

test('a cancelled save dialog answers null and writes nothing', async () => {
  const before = readdirSync(home).sort();
  await openSaveDialog('cancelled.csv');
  await xdo('key', 'Escape');
  assert.deepEqual(await saveAnswer(), { path: null });
  assert.deepEqual(readdirSync(home).sort(), before);
  assert.ok(!existsSync(path.join(home, 'cancelled.csv')));
});

test('copy, select-all and paste shortcuts reach the web view', async () => {
  await app.exec(() => {
    for (const [id, top] of [['src', 40], ['dst', 100]]) {
      const input = document.createElement('input');
      input.id = id;
      input.style.cssText = `position:fixed;left:40px;top:${top}px;width:300px;height:30px;z-index:99999`;
      document.body.appendChild(input);
    }
  });
  await focusMain();
  await app.click('#src');
  await xdo('type', '--delay', '20', 'hello brivan');
  await xdo('key', 'ctrl+a');
  await xdo('key', 'ctrl+c');
  await app.click('#dst');
  await xdo('key', 'ctrl+v');
  await waitFor(() => app.exec(() => document.getElementById('dst').value === 'hello brivan'), { what: 'pasted text' });
});

test('the clipboard image is read as non-premultiplied RGBA rows from the top', async (t) => {
  await app.exec(() => navigator.clipboard.writeText('no image here').catch(() => {}));
  const noImage = await app.exec(() => window.__BRIVAN_IPC__.invoke('plugin:clipboard-manager|read_image').then(() => 'resolved', (e) => e.message));
  assert.match(noImage, /no image/);

  const owner = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/desktop/clipboard-image.py')], { stdio: ['ignore', 'pipe', 'ignore'] });
  t.after(() => owner.kill());
  await new Promise((resolve, reject) => {
    owner.stdout.once('data', resolve);
    owner.once('exit', (code) => reject(new Error(`clipboard owner exited ${code}`)));
  });
  const image = await app.exec(async () => {
    const ipc = window.__BRIVAN_IPC__;
    const rid = await ipc.invoke('plugin:clipboard-manager|read_image');
    const size = await ipc.invoke('plugin:image|size', { rid });
    const rgba = await ipc.invoke('plugin:image|rgba', { rid });
    return { size, rgba: Array.from(new Uint8Array(rgba)) };
  });
  assert.deepEqual(image.size, { width: 2, height: 2 });
  assert.deepEqual(image.rgba, [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 64]);
});
