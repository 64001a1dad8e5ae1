#include "audit/audit_log.h"
#include "audit/delivery.h"
#include "audit/retention.h"
#include "core/services.h"
#include "http/routes.h"

namespace vesk {
namespace {

// A whole number from the query, or `fallback` when absent or not a number.
int64_t query_number(const Ctx& c, const std::string& name, int64_t fallback) {
  auto v = c.q(name);
  if (!v || v->empty() || v->size() > 12) return fallback;
  try {
    size_t used = 0;
    int64_t n = std::stoll(*v, &used);
    return used == v->size() ? n : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

void register_audit_routes(Router& r, Services& s) {
  r.get("/api/v1/admin/audit", Access::Admin, [&s](Ctx& c) {
    audit::Query q;
    q.user_id = c.q("user_id").value_or("");
    q.kind = c.q("kind").value_or("");
    q.from = c.q("from").value_or("");
    q.to = c.q("to").value_or("");
    q.q = c.q("q").value_or("");
    q.limit = query_number(c, "limit", 50);
    q.offset = query_number(c, "offset", 0);
    c.send(audit::list(s, q));
  });
  r.get("/api/v1/admin/audit/export", Access::Admin, [&s](Ctx& c) {
    std::string body = audit::export_jsonl(s, c.q("from").value_or(""), c.q("to").value_or(""));
    c.headers.emplace_back("Content-Disposition", content_disposition("audit.jsonl"));
    c.send_bytes(std::move(body), "application/x-ndjson");
  });
  r.get("/api/v1/admin/audit/verify", Access::Admin, [&s](Ctx& c) { c.send(audit::verify(s)); });
  r.get("/api/v1/admin/audit/sinks/status", Access::Admin, [&s](Ctx& c) { c.send(audit::sink_status(s)); });
  r.post("/api/v1/admin/audit/sinks/test", Access::Admin, [&s](Ctx& c) { c.send(audit::test_sinks(s)); });

  r.get("/api/v1/admin/retention/policies", Access::Admin, [&s](Ctx& c) { c.send(retention::policies(s)); });
  r.put("/api/v1/admin/retention/policies", Access::Admin,
        [&s](Ctx& c) { c.send(retention::save_policies(s, c.json_body())); });
  // With dry_run=true the answer is what a run would remove now, and nothing is removed.
  r.post("/api/v1/admin/retention/run", Access::Admin, [&s](Ctx& c) {
    if (c.q("dry_run") == std::optional<std::string>("true")) return c.send(retention::preview(s));
    c.send(retention::run(s), 201);
  });
  r.get("/api/v1/admin/retention/runs", Access::Admin,
        [&s](Ctx& c) { c.send(retention::runs(s, query_number(c, "limit", 20))); });
}

}  // namespace vesk
