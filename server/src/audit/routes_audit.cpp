/*
 * Connects the administrators' audit and retention endpoints to the functions that do the work.
 * Each handler reads its query or body, passes plain values on and sends back the JSON it gets;
 * malformed numbers fall back to defaults, while a malformed chain head is refused. All routes
 * here require administrator access.
 */
#include <regex>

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
  // Twelve characters always fit in 64 bits, so the length check rules out overflow before
  // parsing.
  if (!v || v->empty() || v->size() > 12) return fallback;
  try {
    size_t used = 0;
    int64_t n = std::stoll(*v, &used);
    // stoll stops at the first character it cannot use. For "12abc" it reads 2 of 5 characters, so
    // the fallback is returned rather than 12.
    return used == v->size() ? n : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// An earlier chain head given to verification: both head_seq and head_hash, or neither.
std::optional<audit::Head> earlier_head(const Ctx& c) {
  auto seq_text = c.q("head_seq"), hash = c.q("head_hash");
  if (!seq_text && !hash) return std::nullopt;
  // A missing or unreadable head_seq becomes 0, which the next check refuses; a hash given alone
  // therefore fails here.
  int64_t seq = query_number(c, "head_seq", 0);
  if (seq < 1) throw HttpError::validation("head_seq", "Value error, the sequence number of an entry", seq_text.value_or(""));
  // Only lower-case digits match, and the pattern is compiled once.
  static const std::regex sha256(R"([0-9a-f]{64})");
  if (!hash || !std::regex_match(*hash, sha256))
    throw HttpError::validation("head_hash", "Value error, the entry's hash as 64 hexadecimal digits", hash.value_or(""));
  return audit::Head{seq, *hash};
}

}  // namespace

void register_audit_routes(Router& r, Services& s) {
  r.get("/api/v1/admin/audit", Access::Admin, [&s](Ctx& c) {
    audit::Query q;
    // An absent filter is passed on as an empty string.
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
    std::string from = c.q("from").value_or(""), to = c.q("to").value_or("");
    // Whoever copies the log out is in it: an export that cannot be recorded is not made.
    std::string body = s.db.transaction([&] {
      audit::record(s, c.me(), "admin.audit.export", "Exported the audit log",
                    {{"from", from.empty() ? json(nullptr) : json(from)}, {"to", to.empty() ? json(nullptr) : json(to)}});
      return audit::export_jsonl(s, from, to);
    });
    // Set only after the transaction has returned, so a failed export does not get the download
    // header.
    c.headers.emplace_back("Content-Disposition", content_disposition("audit.jsonl"));
    c.send_bytes(std::move(body), "application/x-ndjson");
  });
  r.get("/api/v1/admin/audit/verify", Access::Admin, [&s](Ctx& c) { c.send(audit::verify(s, earlier_head(c))); });
  r.get("/api/v1/admin/audit/sinks/status", Access::Admin, [&s](Ctx& c) { c.send(audit::sink_status(s)); });
  r.post("/api/v1/admin/audit/sinks/test", Access::Admin, [&s](Ctx& c) { c.send(audit::test_sinks(s)); })
      .own_transactions = true;

  r.get("/api/v1/admin/retention/policies", Access::Admin, [&s](Ctx& c) { c.send(retention::policies(s)); });
  r.put("/api/v1/admin/retention/policies", Access::Admin,
        [&s](Ctx& c) { c.send(retention::save_policies(s, c.json_body())); });
  // With dry_run=true the answer is what a run would remove now, and nothing is removed.
  r.post("/api/v1/admin/retention/run", Access::Admin, [&s](Ctx& c) {
    // Only the exact text "true" selects the preview; any other value, such as "1", starts a real
    // run.
    if (c.q("dry_run") == std::optional<std::string>("true")) return c.send(retention::preview(s));
    c.send(retention::run(s), 201);
  }).own_transactions = true;
  r.get("/api/v1/admin/retention/runs", Access::Admin,
        [&s](Ctx& c) { c.send(retention::runs(s, query_number(c, "limit", 20))); });
}

}  // namespace vesk
