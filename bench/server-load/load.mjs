// Drives the stand-in server with a burst of chat streams (all started at once, long answers of several
// seconds each) while small JSON requests arrive at a steady pace, and prints one line of figures.
// Usage: node load.mjs http://127.0.0.1:PORT STREAMS
// Environment: BENCH_LOAD_RATE (small requests per second, default 200), BENCH_LOAD_SECONDS (how long
// they are sent, default 10).
// Requests go through node:http, whose cost per received chunk is a fraction of fetch's: sharing two
// cores with the server, a heavier client would measure its own event loop instead.
import http from 'node:http';

const base = `${process.argv[2]}/api/v1`;
const STREAMS = Number(process.argv[3] ?? 50);
const RATE = Number(process.env.BENCH_LOAD_RATE ?? 200);
const SECONDS = Number(process.env.BENCH_LOAD_SECONDS ?? 10);

const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });
// Each stream comes on a connection of its own, opened in the burst, as from as many clients.
const fresh = new http.Agent({ keepAlive: false, maxSockets: Infinity });

// One request; resolves at the answer's head with the status, its headers and the body as a readable.
function call(method, path, headers = {}, body, via = agent) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${base}${path}`, { method, agent: via, headers }, resolve);
    req.on('error', reject);
    req.end(body);
  });
}
async function readAll(res) {
  let text = '';
  res.setEncoding('utf8');
  for await (const chunk of res) text += chunk;
  return text;
}
async function json(method, path, headers, body) {
  const res = await call(method, path, { 'Content-Type': 'application/json', ...headers }, body);
  const text = await readAll(res);
  if (res.statusCode < 200 || res.statusCode > 299) throw new Error(`${path} ${res.statusCode}`);
  return JSON.parse(text);
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};

async function login() {
  const body = JSON.stringify({ username: 'analyst', password: process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass' });
  return (await json('POST', '/auth/login', {}, body)).access_token;
}

async function conversation(token) {
  return (await json('POST', '/conversations', { Authorization: `Bearer ${token}` }, '{}')).id;
}

// One stream from its connection to its end; `first` is the time to the first byte of the answer.
async function oneStream(token, conversationId, question) {
  const t0 = performance.now();
  const res = await call('POST', '/chat',
    { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', Accept: 'text/event-stream' },
    JSON.stringify({ conversation_id: conversationId, content: question }), fresh);
  // The head is the answer's first byte: the server sends it once the stream is admitted.
  const first = performance.now() - t0;
  if (res.statusCode === 503) {
    await readAll(res);
    return { refused: true, retryAfter: res.headers['retry-after'] ?? null };
  }
  if (res.statusCode !== 200) throw new Error(`chat ${res.statusCode}`);
  const text = await readAll(res);
  if (!text.includes('event: message_end')) throw new Error('stream ended without message_end');
  return { first, total: performance.now() - t0, events: (text.match(/^event: /gm) ?? []).length };
}

async function streams(token) {
  // The conversations are made first, so the burst is the streams' requests alone.
  const ids = await Promise.all(Array.from({ length: STREAMS }, () => conversation(token)));
  const t0 = performance.now();
  const results = await Promise.allSettled(ids.map((id, i) =>
    oneStream(token, id, i % 2 ? 'search the policy, export a csv file and write a long answer' : 'write an essay on the ratios')));
  const wall = performance.now() - t0;
  const done = results.filter((r) => r.status === 'fulfilled').map((r) => r.value);
  const ok = done.filter((r) => !r.refused);
  const refused = done.filter((r) => r.refused);
  const firsts = ok.map((r) => r.first);
  return {
    complete: ok.length,
    refused: refused.length,
    retryAfter: refused.every((r) => r.retryAfter !== null),
    failed: results.length - done.length,
    firstP50: pct(firsts, 50),
    firstP95: pct(firsts, 95),
    firstMax: Math.max(...firsts),
    eventsPerS: ok.reduce((a, r) => a + r.events, 0) / (wall / 1000),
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
    const wait = t0 + (i * 1000) / RATE - performance.now();
    if (wait > 0) await new Promise((res) => setTimeout(res, wait));
    const start = performance.now();
    pending.push(call('GET', paths[i % paths.length], h)
      .then(async (r) => { await readAll(r); if (r.statusCode !== 200) errors++; latencies.push(performance.now() - start); })
      .catch(() => { errors++; }));
  }
  await Promise.all(pending);
  return { errors, achieved: total / ((performance.now() - t0) / 1000), p50: pct(latencies, 50), p95: pct(latencies, 95), p99: pct(latencies, 99) };
}

const token = await login();
const [s, p] = await Promise.all([streams(token), paced(token)]);
// One line of key=value figures, read by run.sh.
const f = (x) => (Number.isFinite(x) ? x.toFixed(1) : 'NaN');
console.log([
  `streams=${STREAMS}`, `complete=${s.complete}`, `refused=${s.refused}`, `failed=${s.failed}`,
  `first_p50=${f(s.firstP50)}`, `first_p95=${f(s.firstP95)}`, `first_max=${f(s.firstMax)}`,
  `events_per_s=${Math.round(s.eventsPerS)}`, `small_errors=${p.errors}`, `small_rate=${p.achieved.toFixed(0)}`,
  `small_p50=${f(p.p50)}`, `small_p95=${f(p.p95)}`, `small_p99=${f(p.p99)}`,
  `retry_after=${s.refused === 0 || s.retryAfter ? 'yes' : 'missing'}`,
].join(' '));
agent.destroy();
fresh.destroy();
