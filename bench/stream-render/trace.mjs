// Main-thread profile of a page through the Chrome DevTools Protocol: a trace with the timeline
// and the sampling CPU profiler, cut down to the task asked about, with the minified frames of
// the build mapped back to their source files through its source maps.

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame',
  'toplevel',
  'blink.user_timing',
  'v8.execute',
  'disabled-by-default-v8.cpu_profiler',
];

export async function startTrace(cdp) {
  await cdp.send('Tracing.start', {
    transferMode: 'ReturnAsStream',
    traceConfig: { recordMode: 'recordAsMuchAsPossible', includedCategories: CATEGORIES },
  });
}

/** Ends the trace and returns its events. */
export async function stopTrace(cdp) {
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  const { stream } = await complete;
  const parts = [];
  for (;;) {
    const { data, eof, base64Encoded } = await cdp.send('IO.read', { handle: stream, size: 1 << 20 });
    parts.push(base64Encoded ? Buffer.from(data, 'base64').toString('utf8') : data);
    if (eof) break;
  }
  await cdp.send('IO.close', { handle: stream });
  const parsed = JSON.parse(parts.join(''));
  return Array.isArray(parsed) ? parsed : parsed.traceEvents;
}

/** The renderer main thread that recorded the page's own marks (names starting with `markPrefix`). */
export function pageThread(events, markPrefix) {
  const mark = events.find((e) => e.cat?.includes('blink.user_timing') && e.name.startsWith(markPrefix));
  if (mark) return { pid: mark.pid, tid: mark.tid };
  // No mark: the busiest renderer main thread.
  const names = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  let best = null;
  let most = -1;
  for (const n of names) {
    const busy = events.filter((e) => e.pid === n.pid && e.tid === n.tid && e.name === 'RunTask').reduce((a, e) => a + (e.dur ?? 0), 0);
    if (busy > most) { most = busy; best = { pid: n.pid, tid: n.tid }; }
  }
  return best;
}

/** Time (µs, trace clock) of the first mark with this name on the thread. */
export function markTime(events, thread, name) {
  const e = events.find((x) => x.pid === thread.pid && x.tid === thread.tid && x.name === name && x.cat?.includes('blink.user_timing'));
  return e ? e.ts : null;
}

/** Top-level tasks of the thread at least `minMs` long, longest first. */
export function longTasks(events, thread, minMs = 50) {
  return events
    .filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && e.name === 'RunTask' && e.dur >= minMs * 1000)
    .sort((a, b) => b.dur - a.dur);
}

// Timeline events that say what the main thread did besides running script.
const KINDS = {
  UpdateLayoutTree: 'style', RecalculateStyles: 'style', Layout: 'layout', PrePaint: 'paint', Paint: 'paint',
  Layerize: 'paint', UpdateLayer: 'paint', Commit: 'paint', MinorGC: 'gc', MajorGC: 'gc', 'V8.GC_SCAVENGER': 'gc',
  'V8.GC_MARK_COMPACTOR': 'gc', ParseHTML: 'parse', 'v8.compile': 'compile', 'V8.CompileCode': 'compile',
};

// Timeline events that run the page's script (outermost only: layout forced by script counts as script).
const SCRIPT_EVENTS = new Set(['FunctionCall', 'EvaluateScript', 'RunMicrotasks', 'TimerFire', 'FireAnimationFrame',
  'EventDispatch', 'FireIdleCallback', 'v8.callFunction']);

/**
 * Where the main thread's time went between two trace times (µs), in ms by kind of work: script,
 * style, layout, paint (pre-paint, paint, layerize, commit), gc, and the rest of each task as other.
 */
export function threadBreakdown(events, thread, from, to) {
  const mine = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && e.ts >= from && e.ts < to);
  const kinds = { tasks: 0 };
  const open = [];
  for (const e of mine.filter((x) => x.name === 'RunTask' || KINDS[x.name] || SCRIPT_EVENTS.has(x.name)).sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    if (e.name === 'RunTask') {
      if (open.length && open[0] > e.ts) continue;
      open.length = 0;
      open.push(e.ts + (e.dur ?? 0));
      kinds.tasks += (e.dur ?? 0) / 1000;
      continue;
    }
    // Only the outermost event of interest inside a task counts.
    if (open.length > 1 && open[open.length - 1] > e.ts) continue;
    if (open.length > 1) open.pop();
    const kind = SCRIPT_EVENTS.has(e.name) ? 'script' : KINDS[e.name];
    kinds[kind] = (kinds[kind] ?? 0) + (e.dur ?? 0) / 1000;
    open.push(e.ts + (e.dur ?? 0));
  }
  if (process.env.BENCH_SELF_TIMES === '1') {
    // Self time of every event name on the thread, to find what "other" is made of.
    const self = new Map();
    const stack = [];
    for (const e of mine.sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
      while (stack.length && stack[stack.length - 1].end <= e.ts) stack.pop();
      const d = (e.dur ?? 0) / 1000;
      if (stack.length) self.set(stack[stack.length - 1].name, (self.get(stack[stack.length - 1].name) ?? 0) - d);
      self.set(e.name, (self.get(e.name) ?? 0) + d);
      stack.push({ name: e.name, end: e.ts + (e.dur ?? 0) });
    }
    console.log([...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${k} ${v.toFixed(0)}`).join('\n'));
  }
  const named = Object.entries(kinds).filter(([k]) => k !== 'tasks').reduce((a, [, v]) => a + v, 0);
  kinds.other = kinds.tasks - named;
  return kinds;
}

/**
 * What one task did: time per kind of work (style, layout, paint, gc from the timeline; script from
 * the samples) and the functions and source files that took the most, by self time, each frame
 * mapped through `maps` when given.
 */
export async function taskProfile(events, thread, task, maps) {
  const from = task.ts;
  const to = task.ts + task.dur;
  const kinds = {};
  // Nested events of the same kind are counted once (the outermost).
  const open = [];
  const inside = events
    .filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && KINDS[e.name] && e.ts >= from && e.ts < to)
    .sort((a, b) => a.ts - b.ts);
  for (const e of inside) {
    while (open.length && open[open.length - 1] <= e.ts) open.pop();
    if (open.length) continue;
    const kind = KINDS[e.name];
    kinds[kind] = (kinds[kind] ?? 0) + (e.dur ?? 0) / 1000;
    open.push(e.ts + (e.dur ?? 0));
  }

  const samples = profileSamples(events, thread, from, to);
  const self = new Map();
  const files = new Map();
  let scriptMs = 0;
  for (const s of samples) {
    const frame = s.node.callFrame;
    if (frame.functionName.startsWith('(') && !frame.url) continue;
    scriptMs += s.ms;
    const where = maps ? await maps.locate(frame) : null;
    const fn = `${where?.name || frame.functionName || '(anonymous)'} ${where ? `${where.file}:${where.line}` : shortUrl(frame)}`;
    self.set(fn, (self.get(fn) ?? 0) + s.ms);
    const file = where ? packageOf(where.file) : shortUrl(frame).split(':')[0];
    files.set(file, (files.get(file) ?? 0) + s.ms);
  }
  kinds.script = scriptMs;
  const top = (m, n) => [...m.entries()].sort((a, b) => b[1] - a[1]).slice(0, n);
  return { ms: task.dur / 1000, kinds, sampled: samples.length, topFunctions: top(self, 10), topFiles: top(files, 8) };
}

function shortUrl(frame) {
  const file = (frame.url || '(native)').split('/').pop();
  return `${file}:${frame.lineNumber + 1}:${frame.columnNumber + 1}`;
}

/** node_modules/<package> for library code, the source path for the application's own. */
function packageOf(file) {
  const m = file.match(/node_modules\/((?:@[^/]+\/)?[^/]+)/);
  return m ? m[1] : file;
}

/** CPU samples of the thread between two trace times, each with the time it stands for. */
function profileSamples(events, thread, from, to) {
  const out = [];
  const profiles = new Map();
  for (const e of events) {
    if (e.pid !== thread.pid) continue;
    if (e.name === 'Profile' && e.tid === thread.tid) {
      profiles.set(e.id, { start: e.args.data.startTime, nodes: new Map(), times: [], ids: [] });
    } else if (e.name === 'ProfileChunk' && profiles.has(e.id)) {
      const p = profiles.get(e.id);
      const cpu = e.args.data.cpuProfile ?? {};
      for (const n of cpu.nodes ?? []) p.nodes.set(n.id, n);
      const deltas = e.args.data.timeDeltas ?? [];
      let t = p.times.length ? p.times[p.times.length - 1] : p.start;
      (cpu.samples ?? []).forEach((id, i) => {
        t += deltas[i] ?? 0;
        p.times.push(t);
        p.ids.push(id);
      });
    }
  }
  for (const p of profiles.values()) {
    for (let i = 0; i < p.ids.length; i++) {
      const t = p.times[i];
      if (t < from || t >= to) continue;
      const next = i + 1 < p.times.length ? p.times[i + 1] : t;
      const node = p.nodes.get(p.ids[i]);
      if (node) out.push({ node, ms: Math.min(next - t, to - t) / 1000 });
    }
  }
  return out;
}

// ---- source maps -----------------------------------------------------------------------------

const B64 = Object.fromEntries([...'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'].map((c, i) => [c, i]));

/** Decodes a source map's `mappings` into, per generated line, [column, source, line, column, name] segments. */
export function decodeMappings(mappings) {
  const lines = [];
  let source = 0;
  let srcLine = 0;
  let srcCol = 0;
  let name = 0;
  for (const text of mappings.split(';')) {
    const segments = [];
    let col = 0;
    if (text) {
      for (const seg of text.split(',')) {
        const v = [];
        let value = 0;
        let shift = 0;
        for (const ch of seg) {
          const digit = B64[ch];
          value += (digit & 31) << shift;
          if (digit & 32) { shift += 5; continue; }
          v.push(value & 1 ? -(value >>> 1) : value >>> 1);
          value = 0;
          shift = 0;
        }
        col += v[0];
        const s = [col];
        if (v.length >= 4) {
          source += v[1]; srcLine += v[2]; srcCol += v[3];
          s.push(source, srcLine, srcCol);
          if (v.length >= 5) { name += v[4]; s.push(name); }
        }
        segments.push(s);
      }
    }
    lines.push(segments);
  }
  return lines;
}

/** Maps frames of scripts served by `origin` to their sources, fetching `<script>.map` once each. */
export class SourceMaps {
  constructor() {
    this.maps = new Map();
  }

  async load(url) {
    if (!this.maps.has(url)) {
      this.maps.set(url, (async () => {
        try {
          const r = await fetch(`${url}.map`);
          if (!r.ok) return null;
          const map = await r.json();
          return { sources: map.sources, names: map.names ?? [], lines: decodeMappings(map.mappings) };
        } catch {
          return null;
        }
      })());
    }
    return this.maps.get(url);
  }

  /** { file, line, name } of a profiler frame (0-based line and column), or null. */
  async locate(frame) {
    if (!frame.url || !/^https?:/.test(frame.url)) return null;
    const map = await this.load(frame.url);
    const segments = map?.lines[frame.lineNumber];
    if (!segments) return null;
    let hit = null;
    for (const s of segments) {
      if (s[0] > frame.columnNumber) break;
      if (s.length >= 4) hit = s;
    }
    if (!hit) return null;
    const file = map.sources[hit[1]].replace(/^(\.\.\/)+/, '').replace(/^.*?\/web\//, 'web/');
    return { file, line: hit[2] + 1, name: hit.length >= 5 ? map.names[hit[4]] : null };
  }
}

/** A few lines that say what a task did. */
export function formatProfile(p, indent = '    ') {
  const kinds = Object.entries(p.kinds).filter(([, ms]) => ms >= 0.5).sort((a, b) => b[1] - a[1])
    .map(([k, ms]) => `${k} ${ms.toFixed(0)} ms`).join(', ');
  const lines = [`${indent}${p.ms.toFixed(0)} ms task: ${kinds || 'nothing sampled'} (${p.sampled} samples)`];
  if (p.topFiles.length) {
    lines.push(`${indent}script by source: ${p.topFiles.map(([f, ms]) => `${f} ${ms.toFixed(0)}`).join(', ')}`);
  }
  for (const [fn, ms] of p.topFunctions) lines.push(`${indent}  ${ms.toFixed(1).padStart(7)} ms  ${fn}`);
  return lines.join('\n');
}
