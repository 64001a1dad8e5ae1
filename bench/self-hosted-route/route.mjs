// node route.mjs URL PID MODE: K concurrent chats at three sizes (BENCH_ROUTE_SIZES, default 10,40,90), three
// runs each; prints the median and spread of the wall time and of the server's CPU time (from /proc).
import { readFileSync } from 'node:fs';

const [url, pid, mode] = process.argv.slice(2);
const api = `${url}/api/v1`;
const sizes = (process.env.BENCH_ROUTE_SIZES ?? '10,40,90').split(',').map(Number);
const ticks = Number(process.env.CLK_TCK ?? 100);

async function call(method, path, token, body) {
  const r = await fetch(`${api}${path}`, {
    method,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), 'Content-Type': 'application/json' },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await r.text();
  if (r.status >= 300) throw new Error(`${method} ${path}: ${r.status} ${text}`);
  return text ? JSON.parse(text) : null;
}
const login = async (username, password) => (await call('POST', '/auth/login', null, { username, password })).access_token;
const cpuSeconds = () => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks;  // utime + stime
};

const admin = await login('admin', process.env.VESK_DEMO_ADMIN_PASSWORD ?? 'demo-admin-pass');
const analyst = await login('analyst', process.env.VESK_DEMO_USER_PASSWORD ?? 'demo-user-pass');
if (mode === 'http') {
  // Another name of this server's address: routing no longer recognises it as its own, so it goes over HTTP.
  const port = new URL(url).port;
  const ep = await call('POST', '/admin/endpoints', admin, { name: 'loopback', base_url: `http://localhost:${port}/v1` });
  await call('POST', `/admin/endpoints/${ep.id}/probe`, admin, {});
  await call('PATCH', '/admin/endpoints/ep-demo', admin, { enabled: false });
}

async function oneChat() {
  const conv = (await call('POST', '/conversations', analyst, {})).id;
  const r = await fetch(`${api}/chat`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${analyst}`, 'Content-Type': 'application/json', Accept: 'text/event-stream' },
    body: JSON.stringify({ conversation_id: conv, content: 'Hello, how are the ratios?', model: 'vesk-large' }),
  });
  const text = await r.text();
  if (!text.includes('event: message_end') || text.includes('event: error')) throw new Error(`answer failed: ${text.slice(-300)}`);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const k of sizes) {
  const walls = [], cpus = [];
  for (let run = 0; run < 3; run++) {
    const cpu0 = cpuSeconds(), t0 = performance.now();
    await Promise.all(Array.from({ length: k }, oneChat));
    walls.push((performance.now() - t0) / 1000);
    cpus.push(cpuSeconds() - cpu0);
  }
  const spread = (xs) => `${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)}`;
  console.log(`${mode.padEnd(6)} K=${String(k).padStart(3)}  wall ${median(walls).toFixed(2)} s (${spread(walls)})  ` +
              `server CPU ${median(cpus).toFixed(2)} s (${spread(cpus)})`);
}
