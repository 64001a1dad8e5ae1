// Driven by run.sh under Xvfb. Each run starts, in turn: the floor program; the app with a fresh
// home on the sign-in screen of the stand-in server, then signs in by keyboard as a user would
// and waits for the chat to be drawn. Marks come from the programs' own start-up trace lines.
import { spawn, execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { BUILD_DIR, DEMO, startServer } from '../../tests/e2e/lib.mjs';

const run = promisify(execFile);
const RUNS = Number(process.env.RUNS ?? 5);
const APP = path.join(BUILD_DIR, 'shell/brivan-demo');
const FLOOR = path.join(BUILD_DIR, 'shell/brivan-startup-floor');
const MARKS = ['window_created_ms', 'window_mapped_ms', 'entry_requested_ms', 'script_evaluated_ms', 'first_render_ms', 'screen_ready_ms'];

/** Starts a program and resolves its STARTUP lines as they come, through `until(lines)`. */
function start(bin, env) {
  const child = spawn(bin, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  const lines = [];
  let buffered = '';
  const waiters = [];
  child.stderr.on('data', (d) => {
    buffered += d;
    const parts = buffered.split('\n');
    buffered = parts.pop();
    for (const l of parts) if (l.startsWith('STARTUP ')) lines.push(JSON.parse(l.slice(8)));
    for (const w of [...waiters]) w();
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    exited,
    until(pred, what, timeoutMs = 180_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
        const check = () => {
          const hit = pred(lines);
          if (hit) {
            clearTimeout(timer);
            waiters.splice(waiters.indexOf(check), 1);
            resolve(hit);
          }
        };
        waiters.push(check);
        check();
        void exited.then(() => { clearTimeout(timer); reject(new Error(`${bin} exited while waiting for ${what}`)); });
      });
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** The process and all its descendants (the web view's own processes). */
function tree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (p) => { out.push(p); for (const c of children.get(p) ?? []) walk(c); };
  walk(pid);
  return out;
}

function pss(pid) {
  const out = [];
  for (const p of tree(pid)) {
    try {
      const kb = Number(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      if (kb > 0) out.push({ name, mb: kb / 1024 });
    } catch { /* gone or not ours */ }
  }
  return out;
}

async function signInByKeyboard() {
  const { stdout } = await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Brivan Demo$']);
  const id = stdout.split('\n')[0];
  await run('xdotool', ['windowfocus', '--sync', id]);
  await run('xdotool', ['type', '--window', id, '--delay', '5', DEMO.analyst.username]);
  await run('xdotool', ['key', '--window', id, 'Tab']);
  await run('xdotool', ['type', '--window', id, '--delay', '5', DEMO.analyst.password]);
  await run('xdotool', ['key', '--window', id, 'Return']);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => (ms / 1000).toFixed(2) + ' s';

const server = await startServer();
const floors = [];
const apps = [];
const signIns = [];
const memory = [];
try {
  for (let i = 0; i < RUNS; i += 1) {
    const home = mkdtempSync(path.join(os.tmpdir(), 'brivan-startup-'));
    try {
      const floor = start(FLOOR, { XDG_DATA_HOME: home });
      floors.push(await floor.until((l) => l[0], 'the floor\'s first screen'));
      await floor.stop();

      // A fresh home that knows the server: the first screen is the sign-in form.
      mkdirSync(path.join(home, 'pro.brivan.demo'), { recursive: true });
      writeFileSync(path.join(home, 'pro.brivan.demo/brivan.json'), JSON.stringify({
        'brivan-session': JSON.stringify({ state: { url: server.url, token: null, user: null, mustChangePassword: false }, version: 0 }),
      }));
      const app = start(APP, { XDG_DATA_HOME: home, BRIVAN_TRACE_STARTUP: '1', BRIVAN_DIAG: '' });
      const first = await app.until((l) => l[0], 'the app\'s first screen');
      apps.push(first);
      await signInByKeyboard();
      signIns.push(await app.until((l) => l.find((x) => x.after_sign_in_ms !== undefined), 'the chat after signing in'));
      memory.push(pss(app.child.pid));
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
const kb = (b) => (b / 1024).toFixed(1) + ' KB';
console.log(`scripts before the sign-in screen: ${kb(median(apps.map((a) => a.script_br_bytes)))} Brotli (${apps[0].scripts.join(', ')})`);
console.log(`scripts up to the signed-in chat: ${kb(median(signIns.map((a) => a.script_br_bytes)))} Brotli (${signIns[0].scripts.join(', ')})`);
const totals = memory.map((m) => m.reduce((s, p) => s + p.mb, 0));
const at = totals.indexOf(median(totals)) >= 0 ? totals.indexOf(median(totals)) : 0;
console.log(`memory after signing in (PSS, all processes): median ${median(totals).toFixed(0)} MB; per process in a run near it: ` +
  memory[at].map((p) => `${p.name} ${p.mb.toFixed(0)} MB`).join(', '));
