// The Debian package: built from the current build, unpacked into a scratch root (no root, no
// container), its desktop entry pointing at files that exist, and the installed program started
// far enough to see its window; a second launch in the same session brings that window forward
// instead of starting another app. Runs under Xvfb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { BUILD_DIR, ROOT, removeDir, waitFor, x11Windows } from './lib.mjs';

const run = promisify(execFile);

/** The keys of the [Desktop Entry] group. */
function desktopEntry(text) {
  const out = {};
  for (const line of text.split('\n')) {
    const m = line.match(/^([A-Za-z]+)=(.*)$/);
    if (m) out[m[1]] = m[2];
  }
  return out;
}

/** A private session bus, so the single-instance check does not meet anyone else's app. */
async function sessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  daemon.stdout.on('data', (d) => { out += d; });
  const address = await waitFor(() => out.split('\n')[0].trim(), { timeoutMs: 20_000, what: 'session bus' });
  return { address, stop: () => daemon.kill('SIGTERM') };
}

describe('Debian package', () => {
  let scratch;
  let deb;
  before(async () => {
    scratch = mkdtempSync(path.join(os.tmpdir(), 'brivan-package-'));
    const { stdout } = await run('bash', [path.join(ROOT, 'scripts/package.sh'), BUILD_DIR], { maxBuffer: 1 << 24 });
    deb = stdout.trim().split('\n').at(-1);
    await run('dpkg', ['-x', deb, path.join(scratch, 'root')]);
  });
  after(() => scratch && removeDir(scratch));

  test('declares its runtime libraries and installs the entry, icons and metadata where the entry points', async () => {
    const { stdout: fields } = await run('dpkg-deb', ['--field', deb, 'Package', 'Depends']);
    assert.match(fields, /^Package: brivan-demo$/m);
    assert.match(fields, /libwebkit2gtk-4\.1-0/, 'dependencies come from the linked libraries');
    assert.match(fields, /libgtk-3-0/);

    const root = path.join(scratch, 'root');
    const entry = desktopEntry(readFileSync(path.join(root, 'usr/share/applications/pro.brivan.demo.desktop'), 'utf8'));
    assert.equal(entry.Name, 'Brivan Demo');
    assert.equal(entry.StartupWMClass, 'brivan-demo');
    const program = path.join(root, 'usr/bin', entry.Exec.split(' ')[0]);
    assert.ok(statSync(program).mode & 0o111, `${entry.Exec} is an installed program`);
    for (const size of [16, 32, 48, 128, 256, 512]) {
      const icon = path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${entry.Icon}.png`);
      const png = readFileSync(icon);
      assert.equal(png.readUInt32BE(16), size, `${size}px icon is ${size} pixels wide`);
    }
    const metainfo = readFileSync(path.join(root, 'usr/share/metainfo/pro.brivan.demo.metainfo.xml'), 'utf8');
    assert.match(metainfo, /<launchable type="desktop-id">pro\.brivan\.demo\.desktop<\/launchable>/);
  });

  test('the installed program opens its window, and a second launch focuses it instead of opening another', async () => {
    const program = path.join(scratch, 'root/usr/bin/brivan-demo');
    const bus = await sessionBus();
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_DATA_HOME: path.join(scratch, 'data') };
    delete env.BRIVAN_DIAG;
    const first = spawn(program, [], { env, stdio: 'ignore' });
    const firstExit = new Promise((resolve) => first.once('exit', resolve));
    try {
      const [win] = await waitFor(() => x11Windows('^Brivan Demo$').then((w) => (w.length ? w : null)),
        { timeoutMs: 60_000, what: 'the installed program\'s window' });
      const { stdout: props } = await run('xprop', ['-id', win.id, 'WM_CLASS', '_NET_WM_ICON']);
      assert.match(props, /WM_CLASS\(STRING\) = "brivan-demo", "brivan-demo"/);
      assert.match(props, /_NET_WM_ICON\(CARDINAL\) = /, 'the window carries its icon');

      const second = spawn(program, [], { env, stdio: 'ignore' });
      const code = await new Promise((resolve) => second.once('exit', resolve));
      assert.equal(code, 0, 'the second launch hands over and ends');
      assert.equal((await x11Windows('^Brivan Demo$')).length, 1, 'still one window');
      assert.equal(first.exitCode, null, 'the first app keeps running');
    } finally {
      first.kill('SIGTERM');
      await firstExit;
      bus.stop();
    }
  });
});
