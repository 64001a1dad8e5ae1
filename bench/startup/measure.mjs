// The measuring pieces of the start-up benchmark, shared with the script-size check of the desktop
// tests: programs started with their start-up trace, the app's process tree and its memory, and a
// sign-in typed on the keyboard as a user would.
import { spawn, execFile } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { BUILD_DIR, DEMO } from '../../tests/e2e/lib.mjs';

const run = promisify(execFile);
export const APP = path.join(BUILD_DIR, 'shell/brivan-demo');
export const FLOOR = path.join(BUILD_DIR, 'shell/brivan-startup-floor');
export const MARKS = ['window_created_ms', 'window_mapped_ms', 'entry_requested_ms', 'script_evaluated_ms', 'first_render_ms', 'screen_ready_ms'];

/** Starts a program and resolves its STARTUP lines as they come, through `until(lines)`. */
export function start(bin, env) {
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
export function tree(pid) {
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

export function pss(pid) {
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

export async function signInByKeyboard() {
  const { stdout } = await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Brivan Demo$']);
  const id = stdout.split('\n')[0];
  await run('xdotool', ['windowfocus', '--sync', id]);
  await run('xdotool', ['type', '--window', id, '--delay', '5', DEMO.analyst.username]);
  await run('xdotool', ['key', '--window', id, 'Tab']);
  await run('xdotool', ['type', '--window', id, '--delay', '5', DEMO.analyst.password]);
  await run('xdotool', ['key', '--window', id, 'Return']);
}

/** What each first screen may load, in bytes of script as stored (Brotli) in the executable. */
// The sign-in screen's budget grew from 120 KB when the connect and sign-in screens gained the certificate
// check of HTTPS servers and the build's display name (about 0.5 KB after Brotli). In a browser the
// splash is drawn over the sign-in screen as well (about 1.5 KB).
export const SCRIPT_BUDGET = { login: 122 * 1024, chat: 260 * 1024, browserLogin: 130 * 1024 };

/** A fresh home whose persisted session knows the server but holds no token: the sign-in form comes first. */
export function signedOutHome(home, serverUrl) {
  mkdirSync(path.join(home, 'pro.brivan.demo'), { recursive: true });
  writeFileSync(path.join(home, 'pro.brivan.demo/brivan.json'), JSON.stringify({
    'brivan-session': JSON.stringify({ state: { url: serverUrl, token: null, user: null, mustChangePassword: false }, version: 0 }),
  }));
}
