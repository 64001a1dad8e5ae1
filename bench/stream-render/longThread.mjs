// A 1 000-message conversation for the thread benchmarks, served by the stand-in itself.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { apiLogin, DEMO, startServer } from '../../tests/e2e/lib.mjs';

const SEED_TURNS = 20;

/**
 * A 1 000-message conversation, served by the stand-in itself. The stand-in refuses to grow a
 * thread past its model's context window (about 870 messages), so 20 real turns are asked for and
 * their messages are repeated, with fresh ids, straight into the server's database file.
 */
async function seedLongThread(server, dbPath, count) {
  const token = await apiLogin(server, DEMO.analyst);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  const conv = await (await fetch(`${server.api}/conversations`, { method: 'POST', headers, body: '{}' })).json();
  for (let i = 0; i < SEED_TURNS; i++) {
    const r = await fetch(`${server.api}/chat`, {
      method: 'POST', headers,
      body: JSON.stringify({ conversation_id: conv.id, content: `Question ${i + 1}: search the knowledge for the liquidity policy` }),
    });
    await r.text();
  }
  const id = conv.id.replace(/'/g, "''");
  // Row n of the thread is the (n mod count)-th real message; the real ones are then removed.
  execFileSync('sqlite3', [dbPath, `
    CREATE TEMP TABLE real AS SELECT row_number() OVER (ORDER BY seq) - 1 AS i, * FROM messages
      WHERE conversation_id = '${id}' AND role != 'tool';
    DELETE FROM messages WHERE conversation_id = '${id}';
    WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < ${count})
    INSERT INTO messages (id, conversation_id, seq, role, content, created_at, attachments, tool_calls, sources, usage,
        folded, reasoning, reasoning_ms, skill_id, skill_name, model, endpoint_name)
      SELECT 'bench-' || k, conversation_id, k + 1, role, content, created_at, attachments, tool_calls, sources, usage,
        folded, reasoning, reasoning_ms, skill_id, skill_name, model, endpoint_name
      FROM n JOIN real ON real.i = k % (SELECT count(*) FROM real);`]);
  const full = await (await fetch(`${server.api}/conversations/${conv.id}`, { headers })).json();
  if (full.messages.length !== count) throw new Error(`the seeded thread has ${full.messages.length} messages`);
  return { id: conv.id, count: full.messages.length, firstId: full.messages[0].id, lastId: full.messages.at(-1).id };
}

/**
 * A stand-in server on its own database file holding one conversation of `count` messages of the
 * analyst: `thread` is {id, count, firstId, lastId}; stop() also removes the database.
 */
export async function longThreadServer(extraArgs, count) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'long-thread-'));
  const db = path.join(dir, 'vesk.db');
  const server = await startServer([...extraArgs, '--db', db]);
  try {
    const thread = await seedLongThread(server, db, count);
    return { ...server, thread, stop: async () => { await server.stop(); rmSync(dir, { recursive: true, force: true }); } };
  } catch (e) {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
}
