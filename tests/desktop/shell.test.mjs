// The desktop shell end to end: window, custom scheme and policy, bridge key and permission set,
// persisted store across launches, viewer windows. Runs under Xvfb (1920x1080).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ORIGIN, activeWindowName, fakeBrowser, launchApp, removeDir, tempDataHome, waitFor, x11Windows } from './lib.mjs';

describe('main window', () => {
  let app;
  before(async () => { app = await launchApp(); });
  after(async () => { await app?.quit(); });

  test('opens at 1280x800, centred on the screen, with the entry page of the custom scheme', async () => {
    assert.ok((await app.url()).startsWith(`${ORIGIN}/index.html`));
    const page = await app.exec(() => ({
      inner: [window.innerWidth, window.innerHeight],
      screen: [screen.width, screen.height],
      title: document.title,
      root: !!document.getElementById('root'),
      secure: window.isSecureContext,
    }));
    assert.deepEqual(page.inner, [1280, 800]);
    assert.equal(page.title, 'Brivan Pro');
    assert.ok(page.root);
    assert.ok(page.secure, 'the custom scheme is a secure context');
    const [win] = await x11Windows('^Brivan Demo$');
    assert.ok(win, 'a native window titled "Brivan Demo"');
    assert.equal(win.width, 1280);
    assert.equal(win.height, 800);
    assert.ok(Math.abs(win.x - (page.screen[0] - 1280) / 2) <= 1, `centred horizontally (x=${win.x})`);
    assert.ok(Math.abs(win.y - (page.screen[1] - 800) / 2) <= 1, `centred vertically (y=${win.y})`);
  });

  test('serves HTML with the policy header, scripts as text/javascript without it, deep links as the entry page', async () => {
    const r = await app.exec(async () => {
      const head = async (p) => {
        const res = await fetch(p);
        return { status: res.status, type: res.headers.get('Content-Type'), csp: res.headers.get('Content-Security-Policy'), body: await res.text() };
      };
      const script = document.querySelector('script[type=module][src]').getAttribute('src');
      return { index: await head('/'), deep: await head('/chat/42'), script: await head(script) };
    });
    for (const page of [r.index, r.deep]) {
      assert.equal(page.status, 200);
      assert.equal(page.type, 'text/html');
      assert.match(page.body, /<div id="root"><\/div>/);
      assert.match(page.csp, /^default-src 'self'; img-src 'self' data: blob:; font-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'( 'sha256-[A-Za-z0-9+/=]{44}'){2}; frame-src 'self' http: https:; connect-src 'self' ipc: http:\/\/ipc.localhost http: https:$/);
    }
    assert.equal(r.script.type, 'text/javascript');
    assert.equal(r.script.csp, null);
  });

  test('an inline script without a listed hash is blocked by the policy', async () => {
    const r = await app.exec(() => new Promise((resolve) => {
      let violation = null;
      document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective; }, { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(s);
      setTimeout(() => resolve({ ran: window.__inlineRan === true, violation }), 200);
    }));
    assert.equal(r.ran, false);
    assert.match(r.violation ?? '', /^script-src/);
  });

  test('the page can call http workspace servers cross-origin with a bearer token', async (t) => {
    const http = await import('node:http');
    let seen;
    const server = http.createServer((req, res) => {
      res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
      res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type');
      if (req.method === 'OPTIONS') { res.writeHead(204).end(); return; }
      seen = { origin: req.headers.origin, auth: req.headers.authorization };
      res.setHeader('Content-Type', 'application/json');
      res.end('{"ok":true}');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    t.after(() => server.close());
    const url = `http://127.0.0.1:${server.address().port}/api/v1/health`;
    const body = await app.exec((u) => fetch(u, { headers: { Authorization: 'Bearer abc' } }).then((r) => r.json()), url);
    assert.deepEqual(body, { ok: true });
    assert.deepEqual(seen, { origin: ORIGIN, auth: 'Bearer abc' });
  });

  test('bridge calls outside the permission set or without the key are refused; the app keeps running', async () => {
    await assert.rejects(app.invoke('plugin:clipboard-manager|write_text', { text: 'x' }), /not allowed/);
    await assert.rejects(app.invoke('plugin:dialog|message', { message: 'hi' }), /not allowed/);
    const forged = await app.exec(async () => {
      const res = await fetch('/__bridge__/diag_mode', { method: 'POST', headers: { 'Brivan-Key': 'x'.repeat(20), 'Content-Type': 'application/json' }, body: '{}' });
      return { status: res.status, text: await res.text() };
    });
    assert.equal(forged.status, 403);
    assert.match(forged.text, /invalid bridge key/);
    await assert.rejects(app.invoke('plugin:fs|read_file', { path: '/etc/passwd' }), /forbidden path/);
    await assert.rejects(app.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }), /not allowed/);
    assert.equal(await app.invoke('diag_mode'), '');
    assert.ok(await app.alive());
  });

  test('the bridge key is 20 Z85 characters and differs between launches', async () => {
    const key = await app.exec(() => window.__BRIVAN_IPC__.key);
    assert.match(key, /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/);
    const other = await launchApp();
    try {
      assert.notEqual(await other.exec(() => window.__BRIVAN_IPC__.key), key);
    } finally {
      await other.quit();
    }
  });

  test('viewer windows: created, listed, focused and titled, with the same bridge', async () => {
    const options = {
      label: 'viewer-files-42', url: 'index.html#/viewer/files/42', title: 'Report.pdf', width: 1100, height: 800,
      minWidth: 520, minHeight: 400, center: true, resizable: true, theme: 'dark', backgroundColor: [11, 11, 12],
      dragDropEnabled: false,
    };
    assert.equal(await app.invoke('plugin:webview|create_webview_window', { options }), null);
    await assert.rejects(app.invoke('plugin:webview|create_webview_window', { options }), /already exists/);
    await assert.rejects(
      app.invoke('plugin:webview|create_webview_window', { options: { ...options, label: 'viewer-x', url: 'https://example.org/' } }),
      /own pages/,
    );
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), ['main', 'viewer-files-42']);
    const [viewer] = await waitFor(() => x11Windows('^Report\\.pdf$'), { what: 'viewer window' });
    assert.equal(viewer.width, 1100);
    assert.equal(viewer.height, 800);

    await app.invoke('plugin:window|set_title', { label: 'viewer-files-42', value: 'Quarterly report' });
    await waitFor(async () => (await x11Windows('^Quarterly report$')).length === 1, { what: 'new title' });
    const focused = async (label) => (await activeWindowName()) === (label === 'main' ? 'Brivan Demo' : 'Quarterly report') &&
      (await app.invoke('plugin:window|is_focused', { label })) === true;
    // Other apps may start on the same display meanwhile: ask again until the focus holds.
    for (const label of ['main', 'viewer-files-42']) {
      await waitFor(async () => {
        await app.invoke('plugin:window|set_focus', { label });
        return focused(label);
      }, { what: `${label} focused`, intervalMs: 200 });
    }

    // The viewer page has the bridge and the same permission set.
    const handles = await app.windowHandles();
    assert.equal(handles.length, 2);
    const main = await app.wd('GET', app.s('/window'));
    await app.switchToWindow(handles.find((h) => h !== main));
    await app.waitForLoad();
    // Loaded from our origin on the viewer route (the interface's guards may route on from there).
    assert.ok((await app.url()).startsWith(`${ORIGIN}/index.html#/`));
    assert.equal(await app.exec(() => performance.getEntriesByType('navigation')[0].name), `${ORIGIN}/index.html#/viewer/files/42`);
    assert.equal(await app.invoke('diag_mode'), '');
    await assert.rejects(app.invoke('plugin:clipboard-manager|write_text', { text: 'x' }), /not allowed/);
    await app.switchToWindow(main);
    await app.invoke('plugin:window|close', { label: 'viewer-files-42' });
    await waitFor(async () => (await app.invoke('plugin:window|get_all_windows')).length === 1, { what: 'viewer closed' });
  });

  test('with BRIVAN_DIAG unset nothing is written to standard error', async () => {
    await new Promise((r) => setTimeout(r, 4000));
    assert.equal(app.stderr, '');
    assert.equal(app.output.stdout, '');
  });
});

test('a store value written in one launch is read back in the next', async () => {
  const dataHome = tempDataHome();
  try {
    const first = await launchApp({ dataHome });
    try {
      await first.exec(async () => {
        const ipc = window.__BRIVAN_IPC__;
        const rid = await ipc.invoke('plugin:store|load', { path: 'brivan.json', options: { autoSave: true } });
        await ipc.invoke('plugin:store|set', { rid, key: 'brivan-e2e', value: '{"state":{"n":1},"version":0}' });
        await ipc.invoke('plugin:store|save', { rid });
      });
    } finally {
      await first.quit();
    }
    const second = await launchApp({ dataHome });
    try {
      const got = await second.exec(async () => {
        const ipc = window.__BRIVAN_IPC__;
        const rid = await ipc.invoke('plugin:store|load', { path: 'brivan.json', options: { autoSave: true } });
        return ipc.invoke('plugin:store|get', { rid, key: 'brivan-e2e' });
      });
      assert.deepEqual(got, ['{"state":{"n":1},"version":0}', true]);
    } finally {
      await second.quit();
    }
  } finally {
    removeDir(dataHome);
  }
});

test('web addresses go to the system handler: open_url and clicks on new-window links', async () => {
  const dataHome = tempDataHome();
  const browser = fakeBrowser(dataHome);
  const app = await launchApp({ dataHome, env: browser.env });
  try {
    await app.invoke('plugin:opener|open_url', { url: 'https://example.org/a?b=1' });
    await waitFor(() => browser.opened().includes('https://example.org/a?b=1'), { what: 'open_url' });

    await app.exec(() => {
      for (const [id, href] of [['blank', 'https://example.org/blank'], ['meta', 'https://example.org/meta']]) {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        a.target = '_blank';
        a.textContent = id;
        a.style.cssText = 'position:fixed;top:20px;left:20px;z-index:99999;font-size:40px';
        document.body.appendChild(a);
      }
      document.getElementById('meta').style.top = '120px';
    });
    await app.click('#blank');
    await waitFor(() => browser.opened().includes('https://example.org/blank'), { what: 'intercepted link click' });
    // With Meta held the click is the web view's own, which opens no window.
    await app.exec(() => {
      document.getElementById('meta').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, metaKey: true, button: 0 }));
    });
    await new Promise((r) => setTimeout(r, 700));
    assert.ok(!browser.opened().includes('https://example.org/meta'));
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), ['main']);
    assert.ok((await app.url()).startsWith(`${ORIGIN}/index.html`), 'the page stayed');
  } finally {
    await app.quit();
    removeDir(dataHome);
  }
});

/**
 * Puts a link to `href` on the app's page and clicks it as a person would; resolves once the browser was
 * handed it. Navigations the page asked for before are decided first, so they have been settled by then.
 */
async function personClicks(app, browser, href) {
  await app.exec((h) => {
    const link = document.createElement('a');
    link.id = 'person-link';
    link.href = h;
    link.textContent = 'outside';
    link.style.cssText = 'position:fixed;top:20px;left:20px;z-index:99999;font-size:40px';
    document.body.appendChild(link);
  }, href);
  await app.click('#person-link');
  await waitFor(() => browser.opened().includes(href), { what: 'the clicked link' });
}

test('script and form navigations to outside sites neither replace the app nor launch anything', async () => {
  const dataHome = tempDataHome();
  const browser = fakeBrowser(dataHome);
  const app = await launchApp({ dataHome, env: browser.env });
  try {
    await app.exec(() => {
      const scripted = document.createElement('a');
      scripted.href = 'https://example.org/script-click';
      document.body.appendChild(scripted);
      scripted.click();
      const form = document.createElement('form');
      form.action = 'https://example.org/form';
      form.method = 'post';
      document.body.appendChild(form);
      form.submit();
      window.location.href = 'https://example.org/script-location';
    });
    // A person's click on the same kind of link does reach the browser.
    await personClicks(app, browser, 'https://example.org/person-click');
    assert.deepEqual(browser.opened(), ['https://example.org/person-click'], 'nothing else was launched');
    assert.ok((await app.url()).startsWith(`${ORIGIN}/index.html`), 'the app page stayed');
    assert.equal(await app.exec(() => typeof window.__BRIVAN_IPC__), 'object');
  } finally {
    await app.quit();
    removeDir(dataHome);
  }
});

test('a script of the app cannot send its window to a blank page', async () => {
  const dataHome = tempDataHome();
  const browser = fakeBrowser(dataHome);
  const app = await launchApp({ dataHome, env: browser.env });
  try {
    await app.exec(() => {
      window.__brivanStayed = true;
      window.location.href = 'about:blank#gone';
    });
    await personClicks(app, browser, 'https://example.org/after-blank');
    assert.ok((await app.url()).startsWith(`${ORIGIN}/index.html`), 'the app page stayed');
    assert.equal(await app.exec(() => window.__brivanStayed), true, 'the same document is still shown');
  } finally {
    await app.quit();
    removeDir(dataHome);
  }
});

test('an unreadable persisted file is kept aside and the window still opens at 1280x800', async () => {
  const dataHome = tempDataHome();
  const dir = path.join(dataHome, 'pro.brivan.demo');
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, 'brivan.json'), '{"brivan-session": "{\\"state\\":');
  const app = await launchApp({ dataHome });
  try {
    assert.deepEqual(await app.exec(() => [window.innerWidth, window.innerHeight]), [1280, 800]);
    // The interface opens the store at start-up (and writes its session into the fresh file).
    const keys = await app.exec(async () => {
      const ipc = window.__BRIVAN_IPC__;
      const rid = await ipc.invoke('plugin:store|load', { path: 'brivan.json', options: { autoSave: true } });
      await ipc.invoke('plugin:store|set', { rid, key: 'brivan-e2e', value: 'fresh' });
      return ipc.invoke('plugin:store|keys', { rid });
    });
    assert.ok(keys.includes('brivan-e2e'));
    assert.equal(JSON.parse(readFileSync(path.join(dir, 'brivan.json'), 'utf8'))['brivan-e2e'], 'fresh');
    const aside = readdirSync(dir).filter((f) => f.startsWith('brivan.json.corrupt-'));
    assert.equal(aside.length, 1);
    assert.equal(readFileSync(path.join(dir, aside[0]), 'utf8'), '{"brivan-session": "{\\"state\\":');
  } finally {
    await app.quit();
    removeDir(dataHome);
  }
});
