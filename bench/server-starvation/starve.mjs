// One starvation run: 50 long chat streams and 20 slow or lying clients hold connections while small
// JSON requests are timed one after another.
// Usage: node starve.mjs http://127.0.0.1:PORT
import net from 'node:net';

const origin = process.argv[2];
const base = `${origin}/api/v1`;
const { hostname, port } = new URL(origin);
const STREAMS = 50;
const SLOW = 20;
const SAMPLES = 200;

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

async function login() {
  const r = await fetch(`${base}/auth/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'analyst', password: process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass' }),
  });
  if (!r.ok) throw new Error(`login ${r.status}`);
  return (await r.json()).access_token;
}

// A chat stream read to its end (an essay: several seconds at the default pacing).
async function stream(token, stop) {
  const h = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${base}/conversations`, { method: 'POST', headers: h, body: '{}' })).json();
  const r = await fetch(`${base}/chat`, {
    method: 'POST', headers: { ...h, Accept: 'text/event-stream' }, signal: stop,
    body: JSON.stringify({ conversation_id: conv.id, content: 'write a long answer essay on the ratios' }),
  });
  for await (const _ of r.body) { /* keep reading */ }
}

// Slow or lying clients: headers one byte at a time, a body that never comes, or a length far too large.
function slowClient(kind, sockets) {
  const s = net.connect(Number(port), hostname);
  sockets.push(s);
  s.on('error', () => {});
  const head = kind === 'huge'
    ? 'POST /api/v1/attachments HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 99999999999\r\n\r\n'
    : 'POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"user';
  if (kind === 'trickle') {
    let i = 0;
    const t = setInterval(() => { if (i < head.length && !s.destroyed) s.write(head[i++]); else clearInterval(t); }, 200);
    s.on('close', () => clearInterval(t));
  } else {
    s.write(head);
  }
}

const token = await login();
const stop = new AbortController();
const streams = Array.from({ length: STREAMS }, () => stream(token, stop.signal).catch(() => {}));
const sockets = [];
for (let i = 0; i < SLOW; i++) slowClient(['trickle', 'stalled', 'huge'][i % 3], sockets);
// Let every stream and slow client take its connection before measuring.
await new Promise((r) => setTimeout(r, 1000));
const latencies = [];
let errors = 0;
for (let i = 0; i < SAMPLES; i++) {
  const t0 = performance.now();
  try {
    const r = await fetch(`${base}/models`, { headers: { Authorization: `Bearer ${token}` } });
    await r.arrayBuffer();
    if (!r.ok) errors++;
  } catch { errors++; }
  latencies.push(performance.now() - t0);
}
stop.abort();
for (const s of sockets) s.destroy();
await Promise.allSettled(streams);
console.log(`${STREAMS} streams + ${SLOW} slow clients: ${SAMPLES} small JSON requests, ${errors} errors, ` +
  `p50 ${pct(latencies, 50).toFixed(1)} ms, p95 ${pct(latencies, 95).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms`);
