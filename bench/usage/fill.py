# Adds N usage rows spread over the last 365 days to a stand-in database: departments, people and
# models as a mid-sized organisation would have them.
import random, sqlite3, sys, time

path, count = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(path)
now_ms = int(time.time() * 1000)
rng = random.Random(7)
departments = [f"dept-b{i}" for i in range(40)] + [None]
users = [f"user-b{i}" for i in range(2000)]
models = [f"model-{i}" for i in range(12)]
def rows():
    for _ in range(count):
        at = now_ms - rng.randrange(365 * 86400000)
        day = time.strftime("%Y-%m-%d", time.gmtime(at / 1000))
        yield (at, day, rng.choice(users), rng.choice(departments), rng.choice(models), rng.randrange(4000),
               rng.randrange(1500), rng.randrange(300), rng.randrange(3), 1 if rng.random() < 0.01 else 0)
db.executemany("INSERT INTO usage_records (at_ms, day, user_id, department_id, model, prompt_tokens, completion_tokens, "
               "reasoning_tokens, tool_calls, errors) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows())
db.commit()
db.execute("ANALYZE")
db.close()
