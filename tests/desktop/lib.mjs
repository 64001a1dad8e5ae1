// Shared harness of the desktop end-to-end tests: drives the real desktop shell through
// WebKitWebDriver (Debian's webkit2gtk-driver). Each launch gets its own driver, its own
// XDG_DATA_HOME (so the persisted key-value file is isolated) and captures the program's stderr.
// Run under a display (scripts/test-all.sh uses xvfb-run).
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD_DIR = process.env.BUILD_DIR ? path.resolve(process.env.BUILD_DIR) : path.join(ROOT, 'build');
export const APP = path.join(BUILD_DIR, 'shell/brivan-demo');
export const ORIGIN = 'brivan://localhost';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/** A fresh data directory for XDG_DATA_HOME; the caller removes it with `removeDir`. */
export function tempDataHome() {
  return mkdtempSync(path.join(os.tmpdir(), 'brivan-desktop-'));
}

/**
 * A fresh data directory whose persisted file already holds a session for `who` on the stand-in
 * server, so the app starts signed in as a returning user would.
 */
export async function signedInDataHome(server, who) {
  const { apiLogin } = await import('../e2e/lib.mjs');
  const token = await apiLogin(server, who);
  const user = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
  const dataHome = tempDataHome();
  mkdirSync(path.join(dataHome, 'pro.brivan.demo'), { recursive: true });
  const session = { state: { url: server.url, token, user, mustChangePassword: false }, version: 0 };
  writeFileSync(path.join(dataHome, 'pro.brivan.demo', 'brivan.json'), JSON.stringify({ 'brivan-session': JSON.stringify(session) }));
  return dataHome;
}

/**
 * Makes a stand-in system browser the default handler of http, https and mailto addresses for
 * apps started with this data home (and `env` below); resolves the addresses it was asked to
 * open, one per line, through the returned `opened()`.
 */
export function fakeBrowser(dataHome) {
  const apps = path.join(dataHome, 'applications');
  mkdirSync(apps, { recursive: true });
  const log = path.join(dataHome, 'opened.txt');
  const script = path.join(dataHome, 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  writeFileSync(path.join(apps, 'brivan-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nNoDisplay=true\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n');
  writeFileSync(path.join(apps, 'mimeapps.list'), '[Default Applications]\n' +
    ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}=brivan-test-browser.desktop\n`).join(''));
  return {
    env: { XDG_CONFIG_HOME: path.join(dataHome, 'config') },
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}
export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

/** Polls `fn` until it returns a truthy value (returned) or `timeoutMs` passes (throws). */
export async function waitFor(fn, { timeoutMs = 10_000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
    await sleep(intervalMs);
  }
}

/**
 * Takes the app to `hash`, as a link would. Its first route is waited for: an address set while
 * the entry page's redirect to the chat is still pending would be replaced by that redirect.
 */
export async function openRoute(app, hash) {
  await waitFor(() => app.exec(() => !['', '#', '#/'].includes(location.hash)), { timeoutMs: 20_000, what: 'the first route' });
  await app.exec((h) => { location.hash = h; }, hash);
}

/**
 * Starts the desktop app. Options: env (extra variables, e.g. { BRIVAN_DIAG: '1' }; a value of
 * undefined removes the variable), dataHome (defaults to a fresh temporary one, removed on quit),
 * binary (a wrapper that starts the app in a prepared environment; it must exec the app).
 * Resolves to an App once the main page has loaded.
 */
/**
 * An accessibility bus started on demand by an earlier test's session bus leaves its address on the
 * display's root window after it is gone; an app started later would then warn on standard error
 * that it cannot reach it. Every app of the suite starts on a display without that stale address.
 */
export async function forgetStaleAccessibilityBus() {
  if (!process.env.DISPLAY) return;
  await promisify(execFile)('xprop', ['-root', '-remove', 'AT_SPI_BUS']).catch(() => undefined);
}

export async function launchApp({ env = {}, dataHome, binary = APP } = {}) {
  await forgetStaleAccessibilityBus();
  const ownData = !dataHome;
  const home = dataHome ?? tempDataHome();
  const port = await freePort();
  const childEnv = { ...process.env, XDG_DATA_HOME: home };
  delete childEnv.BRIVAN_DIAG;
  for (const [k, v] of Object.entries(env)) {
    if (v === undefined) delete childEnv[k];
    else childEnv[k] = v;
  }
  // The app inherits the driver's standard streams: its stderr is ours to read.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'], env: childEnv });
  const output = { stderr: '', stdout: '' };
  driver.stderr.on('data', (d) => { output.stderr += d; });
  driver.stdout.on('data', (d) => { output.stdout += d; });
  const exited = new Promise((resolve) => driver.once('exit', resolve));

  const base = `http://127.0.0.1:${port}`;
  const wd = async (method, p, body) => {
    const r = await fetch(base + p, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (json.value && json.value.error) throw new Error(`${method} ${p}: ${json.value.error} ${json.value.message ?? ''}`);
    return json.value;
  };
  await waitFor(() => fetch(`${base}/status`).then((r) => r.ok), { timeoutMs: 10_000, what: 'WebKitWebDriver' });
  const session = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  const app = new App({ wd, sessionId: session.sessionId, driver, exited, output, home, ownData });
  app.pid = childPids(driver.pid)[0];
  await app.waitForLoad();
  return app;
}

export class App {
  constructor({ wd, sessionId, driver, exited, output, home, ownData }) {
    this.wd = wd;
    this.sid = sessionId;
    this.driver = driver;
    this.exited = exited;
    this.output = output;
    this.dataHome = home;
    this.ownData = ownData;
  }

  /** Everything the program wrote to standard error so far. */
  get stderr() {
    return this.output.stderr;
  }

  /** DIAG lines written so far, parsed. */
  diagReports() {
    return this.stderr.split('\n').filter((l) => l.startsWith('DIAG ')).map((l) => JSON.parse(l.slice(5)));
  }

  s(p) {
    return `/session/${this.sid}${p}`;
  }

  /**
   * Runs `fn` in the current window's page and resolves to its (awaited) result. `fn` is a
   * function or a function's source; its arguments are `args`. A thrown error or a rejected
   * promise becomes { __error: message }.
   */
  async exec(fn, ...args) {
    const source = typeof fn === 'function' ? fn.toString() : fn;
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      Promise.resolve().then(() => (${source})(...args))
        .then((v) => done(v === undefined ? null : v), (e) => done({ __error: String(e && e.message !== undefined ? e.message : e) }));`;
    return this.wd('POST', this.s('/execute/async'), { script, args });
  }

  /** A bridge call from the current page; rejects with the shell's error text. */
  async invoke(cmd, args) {
    const r = await this.exec((c, a) => window.__BRIVAN_IPC__.invoke(c, a ?? undefined), cmd, args ?? null);
    if (r && typeof r === 'object' && '__error' in r) throw new Error(r.__error);
    return r;
  }

  /** A real mouse click (through the driver) on the first element matching a CSS selector. */
  async click(selector) {
    const el = await this.wd('POST', this.s('/element'), { using: 'css selector', value: selector });
    const id = el['element-6066-11e4-a52e-4f735466cecf'];
    await this.wd('POST', this.s(`/element/${id}/click`), {});
  }

  async url() {
    return this.wd('GET', this.s('/url'));
  }

  async waitForLoad() {
    await waitFor(async () => (await this.exec(() => document.readyState)) === 'complete', { what: 'page load' });
  }

  /** Outer window rectangle {x, y, width, height} of the current window. */
  async windowRect() {
    return this.wd('GET', this.s('/window/rect'));
  }

  async windowHandles() {
    return this.wd('GET', this.s('/window/handles'));
  }

  async switchToWindow(handle) {
    return this.wd('POST', this.s('/window'), { handle });
  }

  /** Screenshot of the current page as a PNG buffer; also written to `file` when given. */
  async screenshot(file) {
    const png = Buffer.from(await this.wd('GET', this.s('/screenshot')), 'base64');
    if (file) writeFileSync(file, png);
    return png;
  }

  /** Whether the program is still running (its automation session still answers). */
  async alive() {
    try {
      await this.wd('GET', this.s('/url'));
      return true;
    } catch {
      return false;
    }
  }

  /** Ends the session (closing the app), stops the driver and removes an own data directory. */
  async quit() {
    try {
      await this.wd('DELETE', `/session/${this.sid}`);
    } catch {
      // The session may already be gone with the app.
    }
    // The program must be gone before the next test uses the display.
    if (this.pid) {
      const gone = await waitFor(() => !processAlive(this.pid), { timeoutMs: 5000, what: 'app exit' }).catch(() => false);
      if (!gone && processAlive(this.pid)) {
        process.kill(this.pid, 'SIGTERM');
        await waitFor(() => !processAlive(this.pid), { timeoutMs: 5000, what: 'app exit' }).catch(() => {});
      }
    }
    this.driver.kill('SIGTERM');
    await this.exited;
    if (this.ownData) removeDir(this.dataHome);
  }
}

const exec = promisify(execFile);

/** Direct children of a process (the driver starts the app as its child). */
function childPids(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((t) =>
      readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
  } catch {
    return [];
  }
}

function processAlive(pid) {
  try {
    // A zombie counts as gone: it no longer has windows.
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/** Native X11 windows of the app whose title matches `name` (xdotool), with their geometry. */
export async function x11Windows(name) {
  let ids = [];
  try {
    const { stdout } = await exec('xdotool', ['search', '--onlyvisible', '--name', name]);
    ids = stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
  const out = [];
  for (const id of ids) {
    const { stdout } = await exec('xdotool', ['getwindowgeometry', '--shell', id]);
    const g = Object.fromEntries(stdout.split('\n').filter(Boolean).map((l) => l.split('=')));
    out.push({ id, x: +g.X, y: +g.Y, width: +g.WIDTH, height: +g.HEIGHT });
  }
  return out;
}

/** Name of the X11 window holding the input focus (no window manager needed). */
export async function activeWindowName() {
  const { stdout } = await exec('xdotool', ['getwindowfocus', '-f', 'getwindowname']);
  return stdout.trim();
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const xdo = (...args) => exec('xdotool', args.map(String));

/**
 * A drag with the real pointer (xdotool) from screen point `from` to `to`, as a person does it:
 * press, a few small moves past the drag threshold, steps to the target, and a release there
 * unless `release` is false. The app's main window is focused first.
 */
export async function pointerDrag(app, [x1, y1], [x2, y2], { release = true } = {}) {
  await app.invoke('plugin:window|set_focus', { label: 'main' });
  await xdo('mousemove', x1, y1);
  await pause(150);
  await xdo('mousedown', 1);
  await pause(150);
  for (const d of [2, 4, 8, 12]) {
    await xdo('mousemove', x1 + Math.sign(x2 - x1) * d, y1 + Math.sign(y2 - y1) * d);
    await pause(60);
  }
  for (let i = 1; i <= 12; i++) {
    await xdo('mousemove', Math.round(x1 + ((x2 - x1) * i) / 12), Math.round(y1 + ((y2 - y1) * i) / 12));
    await pause(80);
  }
  if (release) {
    await pause(150);
    await xdo('mouseup', 1);
  }
}

/** Releases the pointer's first button wherever it is. */
export const pointerUp = () => xdo('mouseup', 1);

/**
 * One of the tests' helper applications (a Python script of tests/desktop) with `args`; resolves to
 * its process once it says it is ready (its first output). The caller ends it with kill().
 */
export async function startHelper(script, args = []) {
  const child = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/desktop', script), ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`${script} exited ${code}`)));
  });
  return child;
}

/**
 * Another application to drag files from: a small GTK window at the screen's top-left corner (its
 * centre near 150,100) that drags `paths` as a URI list. Resolves once it is shown; kill() ends it.
 */
export async function startDragSource(paths) {
  const source = await startHelper('drag-source.py', paths);
  // Give the window manager-less X server a moment to map the window before the pointer presses on it.
  await pause(300);
  return source;
}
