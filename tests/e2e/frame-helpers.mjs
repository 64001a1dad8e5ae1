// Helpers shared by the frame and sign-in browser tests.
import assert from 'node:assert/strict';
import { DEMO, apiLogin, injectAxe } from './lib.mjs';

/**
 * Resolves once nothing on the page moves: no finite animation or transition runs anywhere, and the
 * elements held at part opacity by a script (the animation library's tweens) keep the same opacity
 * from one frame to the next. Colours judged mid-fade would be the text at part opacity.
 */
export async function waitForStill(page) {
  await page.evaluate(() => { window.__stillOpacities = undefined; });
  await page.waitForFunction(() => {
    const moving = document.getAnimations().some((a) => (a.playState === 'running' || a.pending)
      && a.effect?.getComputedTiming().iterations !== Infinity);
    const partial = [...document.querySelectorAll('[style*="opacity"]')]
      .map((el) => el.style.opacity)
      .filter((o) => { const v = parseFloat(o); return v > 0 && v < 1; })
      .join('|');
    const before = window.__stillOpacities;
    window.__stillOpacities = partial;
    return !moving && before === partial;
  }, null, { polling: 'raf' });
}

/** Runs axe-core on the page once it is still, and fails on any serious or critical violation. */
export async function assertAccessible(page, label) {
  await waitForStill(page);
  await injectAxe(page);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, [], `${label}: accessibility violations`);
}

/** Marks the splash as seen for every page of the context, so tests start on the screen itself. */
export async function skipSplash(context) {
  await context.addInitScript(() => sessionStorage.setItem('brivan-splash-seen', '1'));
}

export async function newPage(browser, { viewport = { width: 1280, height: 800 }, splash = false } = {}) {
  const context = await browser.newContext({ viewport });
  if (!splash) await skipSplash(context);
  const page = await context.newPage();
  return { context, page };
}

/** The hash route the page shows, e.g. "/login". */
export function route(page) {
  return new URL(page.url()).hash.replace(/^#/, '') || '/';
}

export async function waitForRoute(page, expected) {
  await page.waitForFunction((want) => (location.hash.replace(/^#/, '') || '/') === want, expected);
}

/** Signs in through the sign-in screen. */
export async function signInWithForm(page, { username, password }) {
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

/** Counts the requests whose path ends with `suffix` from now on. */
export function countRequests(page, suffix) {
  const seen = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.endsWith(suffix)) seen.push(r); });
  return () => seen.length;
}

/** A page of a fresh context already signed in as `who` (seeded once per tab, as a reload keeps it). */
export async function signedInPage(browser, server, who, hash, options = {}) {
  const { apiLogin } = await import('./lib.mjs');
  const token = await apiLogin(server, who);
  const user = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
  const { context, page } = await newPage(browser, options);
  await context.addInitScript(([url, token, user]) => {
    if (sessionStorage.getItem('brivan-e2e-seeded')) return;
    sessionStorage.setItem('brivan-e2e-seeded', '1');
    localStorage.setItem('brivan-session', JSON.stringify({ state: { url, token, user, mustChangePassword: false }, version: 0 }));
  }, [server.url, token, user]);
  await page.goto(`${server.url}/#${hash}`);
  return { context, page, token, user };
}

/** Sets the administrator's interface language, as the settings page saves it. */
export async function setLanguage(server, language) {
  const token = await apiLogin(server, DEMO.admin);
  const r = await fetch(`${server.api}/me/customization`, {
    method: 'PATCH',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ preferences: { ui_language: language } }),
  });
  assert.equal(r.status, 200, await r.text());
}
