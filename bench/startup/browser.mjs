// The browser's side of the start-up benchmark, shared with the script-size check: what a browser
// fetches before the sign-in form is drawn, and how long a signed-in user waits for the chat. The
// stand-in server sends the interface uncompressed, so each script is weighed as the desktop app
// stores it: Brotli at the highest quality, as a server sending it compressed would.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { BUILD_DIR, DEMO } from '../../tests/e2e/lib.mjs';

const brotliSizes = new Map();

/** Bytes of a built file after Brotli (quality 11, largest window: as the desktop app embeds it). */
export function brotliBytes(pathname) {
  let size = brotliSizes.get(pathname);
  if (size === undefined) {
    const raw = readFileSync(path.join(BUILD_DIR, 'web', path.normalize(pathname)));
    size = brotliCompressSync(raw, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
    }).length;
    brotliSizes.set(pathname, size);
  }
  return size;
}

// In the page, before its own scripts: the moment the element matching `selector` has been painted
// (the frame after the one that drew it), as `window.__drawn[selector]` in page time.
function watchDrawn(selectors) {
  window.__drawn = {};
  const check = () => {
    for (const selector of selectors) {
      if (window.__drawn[selector] !== undefined || !document.querySelector(selector)) continue;
      window.__drawn[selector] = null;
      requestAnimationFrame(() => requestAnimationFrame(() => { window.__drawn[selector] = performance.now(); }));
    }
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true });
  // The submit that starts a sign-in, for the time from it to the chat.
  document.addEventListener('submit', () => { window.__drawn.submit ??= performance.now(); }, true);
}

export const FORM = 'form input[autocomplete="username"]';
export const CHAT = 'textarea[aria-label="Message"]';

/** Waits until every request the page has started so far has ended. */
function inFlight(page) {
  const open = new Set();
  const waiters = [];
  const done = (r) => {
    open.delete(r);
    if (open.size === 0) for (const w of waiters.splice(0)) w();
  };
  page.on('request', (r) => open.add(r));
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  return () => new Promise((resolve) => (open.size === 0 ? resolve() : waiters.push(resolve)));
}

/**
 * A fresh context and page (a first visit: splash and all), its network held to `network` when
 * given: { latencyMs, mbitPerS } for each direction.
 */
async function freshPage(browser, network, init) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  if (init) await context.addInitScript(init.fn, init.arg);
  const page = await context.newPage();
  if (network) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    const bytesPerS = (network.mbitPerS * 1e6) / 8;
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: network.latencyMs, downloadThroughput: bytesPerS, uploadThroughput: bytesPerS,
    });
  }
  return { context, page };
}

const drawnAt = (page, selector) =>
  page.waitForFunction((s) => window.__drawn[s] ?? undefined, selector).then((h) => h.jsonValue());

// In the page: the scripts asked for after `from` and up to `to` (page time), or null for none.
function scriptsBetween([from, to]) {
  const names = performance.getEntriesByType('resource')
    .filter((e) => e.startTime > from && e.startTime <= to && new URL(e.name).pathname.endsWith('.js'))
    .map((e) => new URL(e.name).pathname);
  return names.length ? names : null;
}

/**
 * Opens the interface in a fresh browser context (splash and all, as a first visit) on the sign-in
 * screen and resolves to the scripts the page had asked for before the sign-in form was painted:
 * { bytes, scripts: [names], formMs } with bytes after Brotli and the form's time since navigation.
 * With `thenLoaded`, it also waits for the page to go on fetching script once the form is there,
 * with no input, and gives those scripts' names as `after`.
 */
export async function signInScripts(browser, server, { thenLoaded = false, network } = {}) {
  const { context, page } = await freshPage(browser, network);
  try {
    await page.addInitScript(watchDrawn, [FORM]);
    const settled = inFlight(page);
    await page.goto(`${server.url}/`);
    const formMs = await drawnAt(page, FORM);
    // A script asked for before the form was painted has an entry once it has arrived.
    await settled();
    const scripts = [...new Set((await page.evaluate(scriptsBetween, [-1, formMs])) ?? [])];
    const out = { bytes: scripts.reduce((sum, p) => sum + brotliBytes(p), 0), scripts: scripts.map((p) => path.basename(p)), formMs };
    if (thenLoaded) {
      const after = await page.waitForFunction(scriptsBetween, [formMs, Infinity]);
      out.after = (await after.jsonValue()).map((p) => path.basename(p));
    }
    return out;
  } finally {
    await context.close();
  }
}

/**
 * A user signs in on the form, typing as a person would once it is drawn: resolves to the time
 * from the submit to the chat's composer being painted, in ms.
 */
export async function chatAfterSignIn(browser, server, { who = DEMO.analyst, network } = {}) {
  const { context, page } = await freshPage(browser, network);
  try {
    await page.addInitScript(watchDrawn, [FORM, CHAT]);
    await page.goto(`${server.url}/`);
    await drawnAt(page, FORM);
    // The splash covers the form for its first moments; a key press dismisses it, as a user's would.
    await page.keyboard.press('Shift');
    await page.getByTestId('splash').waitFor({ state: 'detached' });
    await page.getByLabel('Username').pressSequentially(who.username, { delay: 5 });
    await page.getByLabel('Password', { exact: true }).pressSequentially(who.password, { delay: 5 });
    await page.keyboard.press('Enter');
    const chat = await drawnAt(page, CHAT);
    return chat - (await page.evaluate(() => window.__drawn.submit));
  } finally {
    await context.close();
  }
}

/**
 * A user whose session the browser kept opens the interface in a new tab: resolves to the time from
 * navigation to the chat's composer being painted, in ms.
 */
export async function chatWhenSignedIn(browser, server, session, { network } = {}) {
  const kept = JSON.stringify({
    state: { url: server.url, token: session.token, user: session.user, mustChangePassword: false }, version: 0,
  });
  const { context, page } = await freshPage(browser, network, {
    fn: (value) => localStorage.setItem('brivan-session', value), arg: kept,
  });
  try {
    await page.addInitScript(watchDrawn, [CHAT]);
    await page.goto(`${server.url}/`);
    return await drawnAt(page, CHAT);
  } finally {
    await context.close();
  }
}
