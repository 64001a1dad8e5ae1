/*
 * Stores the workspace's data-retention policies and carries them out. Saving validates the
 * submitted list first and then swaps the whole table in one transaction. A pass turns the stored
 * rows into a lookup by department plus a fallback and walks the people not under legal hold;
 * preview and run share it, told apart by a flag. A run opens a retention_runs row before the pass
 * and closes it with the counts, and the schedule's test reads the newest of those rows. One mutex
 * keeps runs in this process from overlapping.
 */
#include "audit/retention.h"

#include <mutex>
#include <set>

#include "audit/audit_log.h"
#include "core/crypto.h"
#include "core/services.h"
#include "http/fields.h"

namespace vesk::retention {
namespace {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// Upper bound for each period, 36500 days. In milliseconds that is about 3.15e12, which needs the
// 64-bit arithmetic used for cutoffs.
constexpr int64_t kMaxDays = 100 * 365;

// Periods in days. Zero means the pass leaves that kind of data alone, so a default-constructed
// policy removes nothing.
struct Policy {
  int64_t conversations = 0, attachments = 0, audit = 0;
};

json row_json(const json& r) {
  return {{"department_id", r["department_id"]}, {"conversations_days", r["conversations_days"]},
          {"attachments_days", r["attachments_days"]}, {"audit_pseudonymize_days", r["audit_pseudonymize_days"]}};
}

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
std::mutex& run_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

json policies(Services& s) {
  json items = json::array();
  for (const auto& r : s.db.query("SELECT * FROM retention_policies ORDER BY position")) items.push_back(row_json(r));
  return {{"items", items}};
}

json save_policies(Services& s, const json& body) {
  // A body without "items" becomes a null value here, which the array check below refuses, so
  // leaving the list out cannot clear the policies. An empty list is accepted and does clear them.
  const json& items = body.contains("items") ? body["items"] : json();
  if (!items.is_array()) throw HttpError::validation("items", "Input should be a valid list");
  if (items.size() > 10000) throw HttpError::validation("items", "Value error, too many policies");
  struct Row {
    std::optional<std::string> department;
    int64_t c, a, p;
  };
  std::vector<Row> rows;
  std::set<std::string> seen;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_object()) throw HttpError::validation("items", "Value error, every policy must be an object");
    // The index goes into the field path, so a problem in the third row is reported under
    // "items.2".
    BodyFields f(items[i], "items." + std::to_string(i));
    Row r;
    r.department = f.optional_text("department_id");
    r.c = f.integer("conversations_days", 0, 0, kMaxDays);
    r.a = f.integer("attachments_days", 0, 0, kMaxDays);
    r.p = f.integer("audit_pseudonymize_days", 0, 0, kMaxDays);
    // A row without a department is filed under the empty key, so a second workspace default
    // collides just as a second row for one department does.
    std::string key = r.department.value_or("");
    if (!seen.insert(key).second)
      throw HttpError::validation("items", r.department ? "Value error, department " + *r.department + " has two policies"
                                                        : "Value error, the workspace default is given twice");
    if (r.department && !s.db.one("SELECT id FROM departments WHERE id = ?", {*r.department}))
      throw HttpError::validation("items", "Value error, unknown department " + *r.department);
    rows.push_back(r);
  }
  // Delete and inserts share one transaction: if an insert fails, the previous policies stay in
  // force.
  s.db.transaction([&] {
    s.db.exec("DELETE FROM retention_policies");
    // Positions are numbered from 0 in the order received, which is the order policies() reads
    // back.
    int64_t pos = 0;
    for (const auto& r : rows)
      s.db.exec("INSERT INTO retention_policies (position, department_id, conversations_days, attachments_days, "
                "audit_pseudonymize_days) VALUES (?, ?, ?, ?, ?)",
                {pos++, r.department, r.c, r.a, r.p});
  });
  return policies(s);
}

namespace {

struct Counts {
  int64_t conversations = 0, attachments = 0, pseudonymized = 0;
};

// One pass over every person not under legal hold, by their department's policy or the workspace default.
// With `apply` false nothing changes: the counts say what a run would remove now. Counts gathered before a
// failure stay in `out`, so a failed run still reports what it did.
void pass(Services& s, bool apply, Counts& out) {
  // Stays empty when no workspace default is saved, unlike a default whose periods are all zero;
  // both end up removing nothing.
  std::optional<Policy> fallback;
  std::map<std::string, Policy> by_department;
  for (const auto& r : s.db.query("SELECT * FROM retention_policies")) {
    Policy p{r["conversations_days"].get<int64_t>(), r["attachments_days"].get<int64_t>(),
             r["audit_pseudonymize_days"].get<int64_t>()};
    if (r["department_id"].is_string()) by_department[r["department_id"].get<std::string>()] = p;
    else fallback = p;
  }
  // The clock is read once, so everyone in the pass is measured against the same moment however
  // long it takes.
  int64_t now = s.now();
  // A period of 30 days gives now minus 2,592,000,000 ms. The result is ISO text, so the queries
  // rely on stored times being written in the same format. They compare with "<", so a row exactly
  // at the cutoff is kept.
  auto cutoff = [now](int64_t days) { return iso_from_ms(now - days * kDayMs); };
  auto count = [&s](const std::string& sql, const std::vector<SqlValue>& params) {
    // Only the fixed clauses written in this function are joined into the SQL; ids and cutoffs are
    // bound as parameters.
    auto row = s.db.one("SELECT COUNT(*) AS n FROM " + sql, params);
    return row ? (*row)["n"].get<int64_t>() : 0;
  };
  // Legal hold is read in the same pass as everything else, so a hold placed before the run protects.
  for (const auto& u : s.db.query("SELECT id, department_id FROM users WHERE legal_hold = 0")) {
    std::string uid = u["id"];
    // A department's policy replaces the default as a whole, with no merging field by field. With
    // a default of 365 days for attachments and a department row of 30, 0, 0, that department's
    // attachments are kept.
    Policy p = fallback.value_or(Policy{});
    if (u["department_id"].is_string())
      if (auto it = by_department.find(u["department_id"].get<std::string>()); it != by_department.end()) p = it->second;
    // These clauses serve both the count and the DELETE, so a preview selects by the same
    // conditions as a run. A change made here reaches both.
    const std::string conversations = "conversations WHERE user_id = ? AND updated_at < ?";
    const std::string attachments = "stored_files WHERE owner_id = ? AND source IN ('attachments', 'files') AND created_at < ?";
    if (!apply) {
      if (p.conversations > 0) out.conversations += count(conversations, {uid, cutoff(p.conversations)});
      if (p.attachments > 0) out.attachments += count(attachments, {uid, cutoff(p.attachments)});
      // The entries audit::pseudonymize would rewrite: this person's, older than the cutoff, not yet done.
      if (p.audit > 0)
        out.pseudonymized += count("audit_log WHERE user_id = ? AND ts < ? AND pseudonymized = 0", {uid, cutoff(p.audit)});
      continue;
    }
    // One transaction per person: a failure undoes the current person's changes, while those
    // committed for earlier people stay.
    s.db.transaction([&] {
      if (p.conversations > 0) out.conversations += s.db.exec("DELETE FROM " + conversations, {uid, cutoff(p.conversations)});
      if (p.attachments > 0) out.attachments += s.db.exec("DELETE FROM " + attachments, {uid, cutoff(p.attachments)});
      if (p.audit > 0) out.pseudonymized += audit::pseudonymize(s, uid, cutoff(p.audit));
    });
  }
}

}  // namespace

json preview(Services& s) {
  Counts c;
  pass(s, false, c);
  return {{"conversations_deleted", c.conversations}, {"attachments_deleted", c.attachments},
          {"audit_pseudonymized", c.pseudonymized}};
}

json run(Services& s) {
  // A second caller is refused at once instead of waiting, since try_to_lock does not block. The
  // lock is held until this function returns, so it covers the final status update as well.
  std::unique_lock lock(run_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) throw HttpError(409, "A retention run is already going");
  std::string id = new_id("ret");
  // Nothing is deleted unless the log says a run started: each step of the pass is its own transaction (a long
  // pass must not hold the database), and the run's outcome is recorded with its final state.
  s.db.transaction([&] {
    s.db.exec("INSERT INTO retention_runs (id, started_at, status) VALUES (?, ?, 'running')", {id, s.now_iso()});
    audit::record(s, audit::Actor::system(), "admin_action", "Retention run started", {{"run_id", id}});
  });
  Counts c;
  // Closes the run: status, counts and audit entry commit together or not at all. It captures the
  // counts by reference and so sees whatever the pass had reached.
  auto finish = [&](const std::string& status, const json& error) {
    s.db.transaction([&] {
      s.db.exec("UPDATE retention_runs SET status = ?, finished_at = ?, error = ?, conversations_deleted = ?, "
                "attachments_deleted = ?, audit_pseudonymized = ? WHERE id = ?",
                {status, s.now_iso(), error, c.conversations, c.attachments, c.pseudonymized, id});
      audit::record(s, audit::Actor::system(), "admin_action", status == "ok" ? "Retention run" : "Retention run failed",
                    {{"run_id", id}, {"conversations_deleted", c.conversations}, {"attachments_deleted", c.attachments},
                     {"audit_pseudonymized", c.pseudonymized}});
    });
  };
  try {
    pass(s, true, c);
    // This sits inside the try on purpose: if the closing transaction fails, the run is closed
    // again as "error" below.
    finish("ok", nullptr);
  } catch (const std::exception& e) {
    try {
      finish("error", std::string(e.what()));
    } catch (const std::exception&) {
      // The log cannot be written: the run does not stay "running", and its caller learns it failed.
      s.db.exec("UPDATE retention_runs SET status = 'error', finished_at = ?, error = ? WHERE id = ?",
                {s.now_iso(), std::string(e.what()), id});
      // Rethrows the failure of the closing step, while the row keeps the text of the first error.
      // When the closing step succeeds, nothing is thrown and the caller gets the row with status
      // "error".
      throw;
    }
  }
  // The row was inserted under this id before the pass began, so the result is dereferenced
  // directly.
  return *s.db.one("SELECT id, started_at, status, conversations_deleted, attachments_deleted, audit_pseudonymized, error "
                   "FROM retention_runs WHERE id = ?", {id});
}

json runs(Services& s, int64_t limit) {
  json items = json::array();
  // Runs that started at the same instant are ordered by rowid, newest insert first. The limit is
  // forced into 1 to 200: 0 becomes 1 and 1000 becomes 200.
  for (auto& r : s.db.query("SELECT id, started_at, status, conversations_deleted, attachments_deleted, audit_pseudonymized, "
                            "error FROM retention_runs ORDER BY started_at DESC, rowid DESC LIMIT ?",
                            {std::clamp<int64_t>(limit, 1, 200)}))
    items.push_back(r);
  return {{"items", items}};
}

bool due(Services& s, int64_t since_ms) {
  // Status is not looked at, so a failed run also counts and is not repeated until a day after it
  // started.
  auto last = s.db.one("SELECT started_at FROM retention_runs ORDER BY started_at DESC LIMIT 1");
  std::optional<int64_t> from = last ? ms_from_iso((*last)["started_at"].get<std::string>()) : since_ms;
  // A start time that cannot be read makes a run due. The day is measured from start to now: a run
  // started at 10:00 is due again at 10:00 the next day.
  return !from || s.now() - *from >= kDayMs;
}

}  // namespace vesk::retention
