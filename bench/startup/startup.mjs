// Driven by run.sh under Xvfb. Each run starts, in turn: the floor program; the app with a fresh
// home on the sign-in screen of the stand-in server, then signs in by keyboard as a user would
// and waits for the chat to be drawn. Marks come from the programs' own start-up trace lines.
// Then the same interface in headless Chromium, on three networks: the script fetched before the
// sign-in form, and the time to the chat after signing in there and for a kept session.
// PART=desktop or PART=browser runs one half only.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { apiLogin, launchBrowser, startServer } from '../../tests/e2e/lib.mjs';
import { APP, FLOOR, MARKS, SCRIPT_BUDGET, pss, signInByKeyboard, signedOutHome, start } from './measure.mjs';
import { chatAfterSignIn, chatWhenSignedIn, signInScripts } from './browser.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const PART = process.env.PART ?? 'all';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => (ms / 1000).toFixed(2) + ' s';

const kb = (b) => (b / 1024).toFixed(1) + ' KB';
const within = (bytes, budget) => `${kb(bytes)} Brotli, target ${kb(budget)}${bytes > budget ? ' — OVER' : ''}`;

async function desktop() {
  const server = await startServer();
  const floors = [];
  const apps = [];
  const signIns = [];
  const memory = [];
  const settled = [];
  const SETTLE_MS = 12_000;
  try {
    for (let i = 0; i < RUNS; i += 1) {
      const home = mkdtempSync(path.join(os.tmpdir(), 'brivan-startup-'));
      try {
        const floor = start(FLOOR, { XDG_DATA_HOME: home });
        floors.push(await floor.until((l) => l[0], 'the floor\'s first screen'));
        await floor.stop();

        signedOutHome(home, server.url);
        const app = start(APP, { XDG_DATA_HOME: home, BRIVAN_TRACE_STARTUP: '1', BRIVAN_DIAG: '' });
        const first = await app.until((l) => l[0], 'the app\'s first screen');
        apps.push(first);
        await signInByKeyboard();
        signIns.push(await app.until((l) => l.find((x) => x.after_sign_in_ms !== undefined), 'the chat after signing in'));
        memory.push(pss(app.child.pid));
        // What stays once the engine has looked at its memory use (every 5 s) and let go of its caches.
        await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
        settled.push(pss(app.child.pid));
        await app.stop();
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
      process.stderr.write(`run ${i + 1}/${RUNS} done\n`);
    }
  } finally {
    server.stop();
  }

  const [load1] = os.loadavg();
  console.log(`start-up over ${RUNS} runs (medians; load average ${load1.toFixed(2)} on ${os.cpus().length} cores)`);
  console.log('mark'.padEnd(22) + 'floor'.padStart(10) + 'app'.padStart(10) + 'ratio'.padStart(8));
  for (const m of MARKS) {
    const a = apps.map((x) => x[m]).filter((x) => x !== undefined);
    if (!a.length) continue;
    const f = floors.map((x) => x[m]).filter((x) => x !== undefined);
    const fm = f.length ? median(f) : undefined;
    const am = median(a);
    console.log(m.replace(/_ms$/, '').padEnd(22) + (fm === undefined ? '—' : fmt(fm)).padStart(10) + fmt(am).padStart(10) +
      (fm ? (am / fm).toFixed(2) + '×' : '').padStart(8));
  }
  console.log(`first screen: ${apps[0]?.screen}; signed-in chat drawn ${fmt(median(signIns.map((s) => s.after_sign_in_ms)))} after the sign-in answer`);
  console.log(`scripts before the sign-in screen: ${within(median(apps.map((a) => a.script_br_bytes)), SCRIPT_BUDGET.login)} (${apps[0].scripts.join(', ')})`);
  console.log(`scripts up to the signed-in chat: ${within(median(signIns.map((a) => a.script_br_bytes)), SCRIPT_BUDGET.chat)} (${signIns[0].scripts.join(', ')})`);
  const memoryLine = (what, samples) => {
    const totals = samples.map((m) => m.reduce((s, p) => s + p.mb, 0));
    const at = Math.max(0, totals.indexOf(median(totals)));
    console.log(`memory ${what} (PSS, all processes): median ${median(totals).toFixed(0)} MB; per process in a run near it: ` +
      samples[at].map((p) => `${p.name} ${p.mb.toFixed(0)} MB`).join(', '));
  };
  memoryLine('as the chat is drawn after signing in', memory);
  memoryLine(`${SETTLE_MS / 1000} s later`, settled);
}

// Unlimited loopback, then a fast and a slow office link. The stand-in sends scripts uncompressed,
// so a limited link carries more bytes than a compressing server would; the comparison holds.
const NETWORKS = [
  { name: 'loopback', network: undefined },
  { name: '40 Mbit/s, 20 ms', network: { mbitPerS: 40, latencyMs: 20 } },
  { name: '8 Mbit/s, 40 ms', network: { mbitPerS: 8, latencyMs: 40 } },
];

async function browser() {
  const server = await startServer();
  const chromium = await launchBrowser();
  const spread = (xs) => `${fmt(median(xs))} (${fmt(Math.min(...xs))}–${fmt(Math.max(...xs))})`;
  try {
    const token = await apiLogin(server);
    const user = await (await fetch(`${server.api}/auth/me`, { headers: { Authorization: `Bearer ${token}` } })).json();
    const [load1] = os.loadavg();
    console.log(`browser over ${RUNS} runs each (median, min–max; load average ${load1.toFixed(2)})`);
    for (const { name, network } of NETWORKS) {
      const forms = [];
      const afterSignIn = [];
      const kept = [];
      for (let i = 0; i < RUNS; i += 1) {
        forms.push(await signInScripts(chromium, server, { network }));
        afterSignIn.push(await chatAfterSignIn(chromium, server, { network }));
        kept.push(await chatWhenSignedIn(chromium, server, { token, user }, { network }));
      }
      if (name === NETWORKS[0].name) {
        console.log(`scripts before the browser's sign-in form: ${within(median(forms.map((f) => f.bytes)), SCRIPT_BUDGET.browserLogin)} ` +
          `(${forms[0].scripts.join(', ')})`);
      }
      console.log(`${name}: sign-in form drawn ${spread(forms.map((f) => f.formMs))}; chat ${spread(afterSignIn)} after submitting it; ` +
        `chat for a kept session ${spread(kept)} after opening`);
    }
  } finally {
    await chromium.close();
    await server.stop();
  }
}

if (PART !== 'browser') await desktop();
if (PART !== 'desktop') await browser();
