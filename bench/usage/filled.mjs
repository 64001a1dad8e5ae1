// A stand-in server on a seeded database that fill.py has given generated usage rows, for the usage benchmarks.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUILD_DIR, startServer } from '../../tests/e2e/lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

/** A seeded database on disk with `rows` generated usage rows, and the server on it without seeding again. */
export async function serverWith(rows) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-usage-'));
  const db = path.join(dir, 'vesk.db');
  const seeded = await startServer(['--db', db]);
  await seeded.stop();
  const started = performance.now();
  execFileSync('python3', [path.join(here, 'fill.py'), db, String(rows)], { stdio: 'inherit' });
  console.log(`usage ${rows}: rows written in ${((performance.now() - started) / 1000).toFixed(1)} s`);
  const child = spawn(path.join(BUILD_DIR, 'server/vesk-demo'), ['--port', '0', '--db', db, '--web-root', path.join(BUILD_DIR, 'web')],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; const m = out.match(/listening on (http:\/\/\S+)/); if (m) resolve(m[1]); });
    child.on('exit', (code) => reject(new Error(`server exited ${code}`)));
  });
  return {
    url,
    api: `${url}/api/v1`,
    stop: () => { child.kill('SIGTERM'); fs.rmSync(dir, { recursive: true, force: true }); },
  };
}
