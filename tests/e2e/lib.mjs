// Shared harness of the browser end-to-end tests: a fresh stand-in server per test file
// (in-memory database, demo data, the built interface, fault injection) and Debian's Chromium.
import { spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD_DIR = process.env.BUILD_DIR ? path.resolve(process.env.BUILD_DIR) : path.join(ROOT, 'build');
const require = createRequire(path.join(ROOT, 'web/package.json'));
export const { chromium } = require('playwright-core');

export const DEMO = {
  admin: { username: 'admin', password: process.env.VESK_DEMO_ADMIN_PASSWORD ?? 'demo-admin-pass' },
  analyst: { username: 'analyst', password: process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass' },
  newhire: { username: 'newhire', password: process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass' },
};

/** Starts build/server/vesk-demo on a free port; resolves to { url, api, stop, fault }. */
export async function startServer(extraArgs = []) {
  const bin = path.join(BUILD_DIR, 'server/vesk-demo');
  const args = ['--port', '0', '--db', ':memory:', '--seed', 'demo', '--web-root', path.join(BUILD_DIR, 'web'),
    '--test-controls', ...extraArgs];
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, VESK_STREAM_DELAY_MS: process.env.VESK_STREAM_DELAY_MS ?? '2' } });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`server did not start: ${out}`)), 10_000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.stderr.on('data', () => {});
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited ${code}: ${out}`)); });
  });
  const api = `${url}/api/v1`;
  return {
    url,
    api,
    /** Arms a fault for the next requests matching `path` (see server/README.md). */
    fault: async (plan) => {
      const r = await fetch(`${url}/__test__/faults`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(plan) });
      if (!r.ok) throw new Error(`fault not armed: ${r.status}`);
    },
    clearFaults: () => fetch(`${url}/__test__/faults`, { method: 'DELETE' }),
    /** How many requests wait at a fault's `hold` gate now. */
    gateWaiting: async (name) => (await (await fetch(`${url}/__test__/gates/${encodeURIComponent(name)}`)).json()).waiting,
    /** Lets the requests held by a fault's `hold` gate go on. */
    openGate: async (name) => {
      const r = await fetch(`${url}/__test__/gates/${encodeURIComponent(name)}/open`, { method: 'POST' });
      if (!r.ok) throw new Error(`gate not opened: ${r.status}`);
    },
    stop: () => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); }),
  };
}

/** Signs in through the API and returns the access token. */
export async function apiLogin(server, who = DEMO.analyst) {
  const r = await fetch(`${server.api}/auth/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(who),
  });
  if (!r.ok) throw new Error(`login failed: ${r.status}`);
  return (await r.json()).access_token;
}

/** Changes global settings as an administrator would, through the admin settings API. */
export async function saveSettings(server, changes) {
  const token = await apiLogin(server, DEMO.admin);
  const r = await fetch(`${server.api}/admin/settings`, {
    method: 'PATCH', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(changes),
  });
  if (!r.ok) throw new Error(`settings not saved: ${r.status} ${await r.text()}`);
}

/**
 * Switches web search (with a search endpoint) and code execution on: both start off, and the scripted
 * model offers web_search and python_run only while they are on.
 */
export function switchToolsOn(server) {
  return saveSettings(server, {
    web_search_enabled: true, web_search_url: 'http://search.internal:8080/search', code_execution_enabled: true,
  });
}

/** Debian's Chromium, headless, with a throwaway profile. */
export async function launchBrowser() {
  // Playwright gives each launch a throwaway profile of its own.
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  // Waits are for states, never for time; the limit only decides how long a broken state may take to be
  // reported, so it is generous enough for a machine whose cores are busy with other work.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(STATE_TIMEOUT_MS);
    return context;
  };
  return browser;
}

/**
 * Loads axe-core into the page. Evaluated rather than added as a script tag: the served interface's
 * content security policy admits no inline script, and tests must not loosen it.
 */
export async function injectAxe(page) {
  const source = await readFile(path.join(ROOT, 'web/node_modules/axe-core/axe.min.js'), 'utf8');
  await page.evaluate(source);
}

/** How long any wait for a state may take before the test reports it missing. */
export const STATE_TIMEOUT_MS = Number(process.env.E2E_STATE_TIMEOUT_MS ?? 90_000);

/** Opens a page on the served interface; signs in first when `who` is given. */
export async function openApp(browser, server, { who, hash = '#/', viewport = { width: 1280, height: 800 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  if (who) {
    const token = await apiLogin(server, who);
    const me = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
    await page.addInitScript(([url, token, user]) => {
      if (!sessionStorage.getItem('brivan-e2e-seeded')) {
        sessionStorage.setItem('brivan-e2e-seeded', '1');
        localStorage.setItem('brivan-session', JSON.stringify({ state: { url, token, user, mustChangePassword: false }, version: 0 }));
      }
    }, [server.url, token, me]);
  }
  await page.goto(`${server.url}/${hash}`);
  return { context, page };
}

/**
 * One stand-in server and one browser for the tests of a file: started before them (then
 * `onReady(shared)` runs, for the file's own set-up) and closed after them.
 */
export function sharedServerAndBrowser(onReady) {
  const shared = {};
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
    await onReady?.(shared);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.stop();
  });
  return shared;
}
