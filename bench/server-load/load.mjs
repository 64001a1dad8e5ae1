// Drives the stand-in server: concurrent chat streams (long answers, several seconds each) and a paced
// stream of small JSON requests, first apart and then at the same time.
// Usage: node load.mjs http://127.0.0.1:PORT
const base = `${process.argv[2]}/api/v1`;
const STREAMS = 50;
const RATE = 200; // requests per second
const SECONDS = 10;

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const fmt = (x) => `${x.toFixed(1)} ms`;

async function login() {
  const r = await fetch(`${base}/auth/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'analyst', password: process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass' }),
  });
  if (!r.ok) throw new Error(`login ${r.status}`);
  return (await r.json()).access_token;
}

async function oneStream(token, question) {
  const h = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${base}/conversations`, { method: 'POST', headers: h, body: '{}' })).json();
  const t0 = performance.now();
  const r = await fetch(`${base}/chat`, {
    method: 'POST', headers: { ...h, Accept: 'text/event-stream' },
    body: JSON.stringify({ conversation_id: conv.id, content: question }),
  });
  if (!r.ok) throw new Error(`chat ${r.status}`);
  let first = null, events = 0, text = '';
  const decoder = new TextDecoder();
  for await (const chunk of r.body) {
    if (first === null) first = performance.now() - t0;
    text += decoder.decode(chunk, { stream: true });
  }
  events = (text.match(/^event: /gm) ?? []).length;
  if (!text.includes('event: message_end')) throw new Error('stream ended without message_end');
  return { first, total: performance.now() - t0, events };
}

async function streams(token) {
  const t0 = performance.now();
  const results = await Promise.allSettled(
    Array.from({ length: STREAMS }, (_, i) => oneStream(token, i % 2 ? 'search the policy, export a csv file and write a long answer' : 'write an essay on the ratios')));
  const ok = results.filter((r) => r.status === 'fulfilled').map((r) => r.value);
  const failed = results.length - ok.length;
  const events = ok.reduce((a, r) => a + r.events, 0);
  const wall = performance.now() - t0;
  return {
    failed, wall, events,
    line: `${STREAMS} streams: ${ok.length} complete, ${failed} failed, wall ${fmt(wall)}, first byte p50 ${fmt(pct(ok.map((r) => r.first), 50))} ` +
      `p95 ${fmt(pct(ok.map((r) => r.first), 95))}, stream p95 ${fmt(pct(ok.map((r) => r.total), 95))}, ${Math.round(events / (wall / 1000))} events/s`,
  };
}

async function paced(token) {
  const paths = ['/models', '/conversations', '/skills', '/health', '/me/customization'];
  const h = { Authorization: `Bearer ${token}` };
  const latencies = [];
  let errors = 0;
  const total = RATE * SECONDS;
  const t0 = performance.now();
  const pending = [];
  for (let i = 0; i < total; i++) {
    const due = t0 + (i * 1000) / RATE;
    const wait = due - performance.now();
    if (wait > 0) await new Promise((res) => setTimeout(res, wait));
    const start = performance.now();
    pending.push(fetch(`${base}${paths[i % paths.length]}`, { headers: h })
      .then(async (r) => { await r.arrayBuffer(); if (!r.ok) errors++; latencies.push(performance.now() - start); })
      .catch(() => { errors++; }));
  }
  await Promise.all(pending);
  const wall = performance.now() - t0;
  return {
    errors,
    line: `${total} JSON requests at ${RATE}/s: ${errors} errors, achieved ${(total / (wall / 1000)).toFixed(0)}/s, ` +
      `latency p50 ${fmt(pct(latencies, 50))} p95 ${fmt(pct(latencies, 95))} p99 ${fmt(pct(latencies, 99))}`,
  };
}

const token = await login();
const s = await streams(token);
console.log(`streams alone     | ${s.line}`);
const p = await paced(token);
console.log(`json alone        | ${p.line}`);
const [s2, p2] = await Promise.all([streams(token), paced(token)]);
console.log(`together: streams | ${s2.line}`);
console.log(`together: json    | ${p2.line}`);
const bad = s.failed + p.errors + s2.failed + p2.errors;
console.log(bad === 0 ? 'server-load: no errors' : `server-load: ${bad} failures`);
process.exit(bad === 0 ? 0 : 1);
