// A Chromium page driven over the DevTools protocol with nothing but Runtime and Page: no Network
// domain. Playwright keeps the Network domain on for every page, and with it the page's network
// inspector copies each response body as it arrives, on the main thread: for the 2.3 MB answer of
// a long thread that is 80–170 ms no user pays. A thread opened here is what a reader sees.
// Node 20 has WebSocket behind --experimental-websocket (run.sh passes it).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const ARGS = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--remote-debugging-port=0'];

/** Opens `url` in a fresh profile; resolves to { evaluate(fn, arg), addInitScript(fn, arg), goto(url), cdp, close() }. */
export async function openBarePage(url, { width = 1280, height = 800 } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'bare-chromium-'));
  const chrome = spawn('/usr/bin/chromium', [...ARGS, `--user-data-dir=${profile}`, `--window-size=${width},${height}`, 'about:blank'],
    { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => chrome.once('exit', resolve));
  const close = async () => {
    // The whole group: its helper processes write to the profile until they are gone too.
    try { process.kill(-chrome.pid); } catch { /* already gone */ }
    await exited;
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    const endpoint = await new Promise((resolve, reject) => {
      let err = '';
      chrome.stderr.on('data', (d) => {
        err += d;
        const m = err.match(/ws:\/\/\S+/);
        if (m) resolve(m[0]);
      });
      chrome.once('exit', (code) => reject(new Error(`chromium exited ${code}: ${err.slice(-400)}`)));
    });
    const ws = new WebSocket(endpoint);
    await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
    let next = 0;
    const pending = new Map();
    const waiters = [];
    ws.onmessage = (ev) => {
      const m = JSON.parse(ev.data);
      if (!m.id && m.method) {
        for (const w of waiters.filter((x) => x.method === m.method)) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(m.params);
        }
        return;
      }
      const p = m.id && pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      if (m.error) p.reject(new Error(m.error.message));
      else p.resolve(m.result);
    };
    const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
      const id = ++next;
      pending.set(id, { resolve, reject });
      ws.send(JSON.stringify({ id, method, params, sessionId }));
    });
    const { targetInfos } = await send('Target.getTargets');
    const target = targetInfos.find((t) => t.type === 'page');
    const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
    // Scripts added for new documents only run with the Page domain on.
    await send('Page.enable', {}, sessionId);
    await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
    const evaluate = async (fn, arg) => {
      const { result, exceptionDetails } = await send('Runtime.evaluate', {
        expression: `(${fn.toString()})(${JSON.stringify(arg ?? null)})`, awaitPromise: true, returnByValue: true,
      }, sessionId);
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    };
    const goto = async (to) => {
      await send('Page.navigate', { url: to }, sessionId);
      // Wait for the new document: its URL is the one asked for and it has finished loading.
      for (;;) {
        const ready = await evaluate((u) => location.href === u && document.readyState === 'complete', to).catch(() => false);
        if (ready) return;
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const addInitScript = (fn, arg) =>
      send('Page.addScriptToEvaluateOnNewDocument', { source: `(${fn.toString()})(${JSON.stringify(arg ?? null)})` }, sessionId);
    await goto(url);
    // The page's own protocol session, shaped as Playwright's (send, once) for the tracing helpers.
    const cdp = {
      send: (method, params) => send(method, params, sessionId),
      once: (method, resolve) => { waiters.push({ method, resolve }); },
    };
    return { evaluate, goto, addInitScript, cdp, close: async () => { ws.close(); await close(); } };
  } catch (e) {
    await close();
    throw e;
  }
}
