// Uploads a generated tree into a knowledge base in the upload runner's batches (at most 50 files and
// 20 MiB per request, one request after the other, the tree refreshed between them), waits until every
// document is final, then times 100 searches. Each run starts its own server on a fresh database file;
// the figures are the median of the runs.
// Usage: node ingest.mjs /path/to/vesk-demo [runs]; BENCH_SIZES=2000,20000,100000 sets the numbers of text
// files (one tree per size, each measured RUNS times), so the growth of every figure shows at a glance.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

const [bin, runsArg] = process.argv.slice(2);
const RUNS = Number(runsArg ?? 3);
const SIZES = (process.env.BENCH_SIZES ?? '2000').split(',').map(Number).filter((n) => n > 0);
const PDFS = 5;
const BATCH_FILES = 50;
const BATCH_BYTES = 20 * 1024 * 1024;
const QUERIES = 100;
const KB = 'kb-policies';

// A fixed pseudo-random sequence, so every run indexes the same tree.
let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const VOCAB = Array.from({ length: 600 }, (_, i) => {
  const syll = ['ka', 'lo', 'mir', 'tan', 'ves', 'ar', 'del', 'on', 'pri', 'sul', 'ten', 'gor', 'ba', 'ri'];
  return syll[i % 14] + syll[Math.floor(i / 14) % 14] + (i >= 196 ? syll[Math.floor(i / 196) % 14] : '');
});
const sentence = () => Array.from({ length: 8 + Math.floor(rand() * 10) }, () => VOCAB[Math.floor(rand() * VOCAB.length)]).join(' ') + '.';

function pdf(title, pages) {
  const esc = (s) => s.replace(/[\\()]/g, (c) => `\\${c}`);
  const objs = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  pages.forEach((lines, i) => {
    kids.push(`${4 + 2 * i} 0 R`);
    let stream = `BT /F1 16 Tf 72 740 Td (${esc(title)}) Tj ET\n`;
    lines.forEach((l, k) => { stream += `BT /F1 11 Tf 72 ${700 - 16 * k} Td (${esc(l)}) Tj ET\n`; });
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R >>`);
    objs.push(`<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}endstream`);
  });
  objs[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages.length} >>`;
  let out = '%PDF-1.4\n';
  const offsets = objs.map((o, i) => { const at = Buffer.byteLength(out); out += `${i + 1} 0 obj\n${o}\nendobj\n`; return at; });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

function tree(textFiles) {
  seed = 12345;
  const items = [];
  for (let i = 0; i < textFiles; ++i) {
    const text = Array.from({ length: 6 + Math.floor(rand() * 10) }, sentence).join(' ');
    items.push({ relPath: `bench/area-${Math.floor(i / 100)}/topic-${Math.floor(i / 10) % 10}/note-${i}.txt`, bytes: Buffer.from(text) });
  }
  for (let p = 0; p < PDFS; ++p)
    items.push({ relPath: `bench/reports/report-${p}.pdf`, bytes: pdf(`Report ${p}`, Array.from({ length: 6 }, () => Array.from({ length: 20 }, () => sentence().slice(0, 90)))) });
  return items;
}

function batches(items) {
  const out = [];
  let cur = [], bytes = 0;
  for (const it of items) {
    if (cur.length && (cur.length >= BATCH_FILES || bytes + it.bytes.length > BATCH_BYTES)) { out.push(cur); cur = []; bytes = 0; }
    cur.push(it);
    bytes += it.bytes.length;
  }
  if (cur.length) out.push(cur);
  return out;
}

const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]; };
const median = (xs) => pct(xs, 50);

async function startServer(dir) {
  const { openSync } = await import('node:fs');
  const log = openSync(join(dir, 'server.log'), 'w');
  const child = spawn(bin, ['--port', '0', '--db', join(dir, 'bench.db'), '--seed', 'demo'], { stdio: ['ignore', 'pipe', log] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; const m = out.match(/listening on (http:\/\/\S+)/); if (m) resolve(m[1]); });
    child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
  return { child, base: `${url}/api/v1` };
}

async function run(items) {
  const dir = mkdtempSync(join(tmpdir(), 'vesk-bench-ingest-'));
  const { child, base } = await startServer(dir);
  try {
    const login = await fetch(`${base}/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: 'admin', password: process.env.VESK_DEMO_ADMIN_PASSWORD ?? 'demo-admin-pass' }),
    });
    if (!login.ok) throw new Error(`login ${login.status}`);
    const auth = { Authorization: `Bearer ${(await login.json()).access_token}` };
    const before = (await (await fetch(`${base}/kb`, { headers: auth })).json()).items.find((b) => b.id === KB).document_count;

    const t0 = performance.now();
    let created = 0;
    for (const batch of batches(items)) {
      const form = new FormData();
      for (const it of batch) {
        form.append('files[]', new Blob([it.bytes]), it.relPath.split('/').pop());
        form.append('paths[]', it.relPath);
      }
      const r = await fetch(`${base}/admin/kb/${KB}/documents`, { method: 'POST', headers: auth, body: form });
      if (!r.ok) throw new Error(`upload ${r.status}: ${await r.text()}`);
      created += (await r.json()).created;
      // The runner's refresh between batches: the folder list, the root's documents and the base list.
      await Promise.all([`/kb/${KB}/folders`, `/kb/${KB}/documents?folder_id=`, '/kb'].map((p) => fetch(`${base}${p}`, { headers: auth }).then((x) => x.json())));
    }
    const uploaded = performance.now() - t0;
    if (created !== items.length) throw new Error(`created ${created} of ${items.length}`);

    // Polls the base until it is no longer indexing (every 100 ms: finer than the interface's 3 s).
    for (;;) {
      const kb = (await (await fetch(`${base}/kb`, { headers: auth })).json()).items.find((b) => b.id === KB);
      if (kb.status !== 'indexing' && kb.document_count === before + items.length) break;
      if (performance.now() - t0 > 1_800_000) throw new Error('ingestion did not finish in 30 minutes');
      await new Promise((r) => setTimeout(r, 100));
    }
    const ingested = performance.now() - t0;

    const times = [];
    let hits = 0;
    for (let q = 0; q < QUERIES; ++q) {
      const query = `${VOCAB[(q * 37) % VOCAB.length]} ${VOCAB[(q * 101 + 7) % VOCAB.length]}`;
      const s0 = performance.now();
      const r = await fetch(`${base}/kb/${KB}/search`, { method: 'POST', headers: { ...auth, 'Content-Type': 'application/json' }, body: JSON.stringify({ query, top_k: 8 }) });
      const body = await r.json();
      times.push(performance.now() - s0);
      if (!r.ok) throw new Error(`search ${r.status}`);
      hits += body.items.length;
    }
    // The server's own time per search (its request log), apart from the client's share of a busy machine.
    await new Promise((r) => setTimeout(r, 200));
    const served = [...readFileSync(join(dir, 'server.log'), 'utf8').matchAll(/^POST \/api\/v1\/kb\/[^/]+\/search 200 ([\d.]+)ms$/gm)].map((m) => Number(m[1]));
    return { serverP50: pct(served, 50), serverP95: pct(served, 95), uploadRate: items.length / (uploaded / 1000), ingestRate: items.length / (ingested / 1000), ingestSeconds: ingested / 1000,
             p50: pct(times, 50), p95: pct(times, 95), hits };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
    // BENCH_KEEP=1 keeps the run's folder (database and request log, each request with its time) for a closer look.
    if (process.env.BENCH_KEEP) console.log(`kept ${dir}`);
    else rmSync(dir, { recursive: true, force: true });
  }
}

const summary = [];
for (const size of SIZES) {
  const items = tree(size);
  const results = [];
  for (let i = 0; i < RUNS; ++i) {
    const r = await run(items);
    results.push(r);
    console.log(`${size} files, run ${i + 1}: upload ${r.uploadRate.toFixed(0)} files/s, to ready ${r.ingestSeconds.toFixed(1)} s (${r.ingestRate.toFixed(0)} files/s), ` +
                `search p50 ${r.p50.toFixed(1)} ms p95 ${r.p95.toFixed(1)} ms (in the server p50 ${r.serverP50.toFixed(1)} ms p95 ${r.serverP95.toFixed(1)} ms), ${r.hits} hits`);
  }
  const m = (k) => median(results.map((r) => r[k]));
  const spread = (k, digits = 0) => results.map((r) => r[k].toFixed(digits)).join(' / ');
  summary.push(`ingest ${items.length} files (${size} text, ${PDFS} PDFs; median of ${RUNS}): upload ${m('uploadRate').toFixed(0)} files/s, ` +
               `to ready ${m('ingestSeconds').toFixed(1)} s, ${m('ingestRate').toFixed(0)} files/s (${spread('ingestRate')}), search p50 ${m('p50').toFixed(1)} ms, ` +
               `p95 ${m('p95').toFixed(1)} ms (${spread('p95', 1)}; in the server p50 ${m('serverP50').toFixed(1)} ms, p95 ${m('serverP95').toFixed(1)} ms); ` +
               `load average ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
}
console.log(summary.join('\n'));
