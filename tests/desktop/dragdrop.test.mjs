// Operating-system file drops on the main window become the shell's drag events with absolute
// paths, while drags inside the page stay HTML5 drags.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, pointerDrag, pointerUp, startDragSource, waitFor } from './lib.mjs';

const drag = (from, to, options) => pointerDrag(app, from, to, options);

let app;
let source;
let dir;
const files = [];

before(async () => {
  dir = mkdtempSync(path.join(os.tmpdir(), 'brivan-drop-'));
  for (const name of ['notes one.txt', 'report.pdf']) {
    files.push(path.join(dir, name));
    writeFileSync(path.join(dir, name), name);
  }
  app = await launchApp();
  source = await startDragSource(files);
  // Record the shell's drag events in the page.
  await app.exec(async () => {
    const ipc = window.__BRIVAN_IPC__;
    window.__drag = [];
    for (const event of ['brivan://drag-enter', 'brivan://drag-over', 'brivan://drag-drop', 'brivan://drag-leave']) {
      const handler = ipc.transformCallback((m) => window.__drag.push(m));
      await ipc.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
    }
    window.__html5 = [];
    for (const type of ['dragenter', 'drop']) document.addEventListener(type, (e) => window.__html5.push(type), true);
  });
});

after(async () => {
  source?.kill();
  await app?.quit();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('files dropped from another application arrive as enter, over and drop with absolute paths', async () => {
  await app.exec(() => { window.__drag.length = 0; window.__html5.length = 0; });
  await drag([150, 100], [960, 540]);
  const events = await waitFor(async () => {
    const e = await app.exec(() => window.__drag);
    return e.some((m) => m.event === 'brivan://drag-drop') && e;
  }, { what: 'drop event' });
  const names = events.map((m) => m.event);
  assert.equal(names[0], 'brivan://drag-enter');
  assert.equal(names.at(-1), 'brivan://drag-drop');
  assert.ok(!names.includes('brivan://drag-leave'), 'a drop is not reported as a leave');
  assert.deepEqual(events[0].payload.paths, files);
  const drop = events.at(-1).payload;
  assert.deepEqual(drop.paths, files);
  // Window-relative position of the release point (the window sits at 320,140).
  assert.deepEqual(drop.position, { x: 640, y: 400 });
  assert.deepEqual(await app.exec(() => window.__html5), [], 'the page sees no HTML5 drop of its own');
});

test('a file drag that leaves the window again ends with a leave', async () => {
  await app.exec(() => { window.__drag.length = 0; });
  await drag([150, 100], [700, 500], { release: false });
  await drag([700, 500], [100, 100], { release: false }).catch(() => {});
  await pointerUp();
  const events = await waitFor(async () => {
    const e = await app.exec(() => window.__drag);
    return e.some((m) => m.event === 'brivan://drag-leave') && e;
  }, { what: 'leave event' });
  const names = events.map((m) => m.event);
  assert.equal(names[0], 'brivan://drag-enter');
  assert.ok(!names.includes('brivan://drag-drop'));
  assert.deepEqual(events.at(-1), { event: 'brivan://drag-leave', id: events.at(-1).id, payload: {} });
});

test('drags inside the page stay HTML5 drags', async () => {
  await app.exec(() => {
    window.__drag.length = 0;
    window.__html5.length = 0;
    const box = (id, left, draggable) => {
      const el = document.createElement('div');
      el.id = id;
      el.draggable = draggable;
      el.style.cssText = `position:fixed;top:300px;left:${left}px;width:120px;height:120px;background:#345;z-index:99999`;
      document.body.appendChild(el);
      return el;
    };
    box('drag-a', 100, true).addEventListener('dragstart', (e) => e.dataTransfer.setData('application/x-brivan-tree', '{"id":1}'));
    const target = box('drag-b', 700, false);
    target.addEventListener('dragover', (e) => e.preventDefault());
    target.addEventListener('drop', (e) => { e.preventDefault(); window.__dropped = e.dataTransfer.getData('application/x-brivan-tree'); });
  });
  // Page (160, 360) and (760, 360) on a window at 320,140.
  // A loaded machine may miss the start of a drag: try it again, as a person would.
  for (let attempt = 1; ; attempt++) {
    await drag([480, 500], [1080, 500]);
    try {
      await waitFor(() => app.exec(() => window.__dropped === '{"id":1}'), { what: 'HTML5 drop', timeoutMs: 4000 });
      break;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
  assert.deepEqual(await app.exec(() => window.__drag), [], 'no shell drag events for in-page drags');
});
