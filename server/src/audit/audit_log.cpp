#include "audit/audit_log.h"

#include <cstdio>

#include "core/crypto.h"
#include "core/services.h"

namespace vesk::audit {
namespace {

// An entry's hash commits to the digests of the fields that name a person (who, and the particulars)
// rather than to those fields themselves. Pseudonymising an old entry can then drop the fields while the
// digests, and so the chain, stay as they were written; an entry that still holds its fields must match
// its digests, so an edit of them is found just like an edit of any other field.
std::string subject_digest(const json& user_id, const json& username) {
  return sha256_hex("subject\n" + (user_id.is_string() ? user_id.get<std::string>() : std::string()) + "\n" +
                    (username.is_string() ? username.get<std::string>() : std::string()));
}

std::string details_digest(const std::string& details_text) { return sha256_hex("details\n" + details_text); }

std::string entry_hash(const std::string& prev, int64_t seq, const std::string& id, const std::string& ts,
                       const std::string& kind, const std::string& summary, const std::string& subject,
                       const std::string& details) {
  return sha256_hex(prev + "\n" + std::to_string(seq) + "\n" + id + "\n" + ts + "\n" + kind + "\n" + summary + "\n" +
                    subject + "\n" + details);
}

std::string text(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A date without a time ("2026-12-14") as an upper bound means the whole of that day.
std::string upper_bound(const std::string& to) { return to.size() == 10 ? to + "T23:59:59.999Z" : to; }

std::string like_pattern(const std::string& q) {
  std::string out = "%";
  for (char ch : q) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

json public_entry(const json& row) {
  json details = json::parse(text(row, "details"), nullptr, false);
  if (details.is_discarded()) details = text(row, "details");
  std::string username = text(row, "username");
  return {{"id", row["id"]},
          {"ts", row["ts"]},
          {"user", username.empty() ? json(nullptr) : json{{"username", username}}},
          {"kind", row["kind"]},
          {"summary", row["summary"]},
          {"details", details}};
}

thread_local int t_admin_entries = 0;

}  // namespace

int admin_entries_on_this_thread() { return t_admin_entries; }

void record(Services& s, const std::optional<std::string>& user_id, const std::string& kind, const std::string& summary,
            const json& details) {
  if (kind.rfind("admin.", 0) == 0) {
    json d = details.is_object() ? details : json{{"value", details}};
    d["action"] = kind;
    record(s, Actor{user_id, ""}, "admin_action", summary, d);
    return;
  }
  record(s, Actor{user_id, ""}, kind, summary, details);
}

json entries_of(Services& s, const std::string& user_id) {
  json out = json::array();
  for (const auto& row : s.db.query("SELECT * FROM audit_log WHERE user_id = ? OR json_extract(details, '$.user_id') = ? "
                                    "ORDER BY seq", {user_id, user_id})) {
    json e = public_entry(row);
    out.push_back({{"id", e["id"]}, {"ts", e["ts"]}, {"kind", e["kind"]}, {"summary", e["summary"]}, {"details", e["details"]}});
  }
  return out;
}

std::string pseudonymize(Services& s, const std::string& user_id) {
  std::string pseudonym = "erased-" + sha256_hex(user_id + random_token(8)).substr(0, 12);
  s.db.transaction([&] {
    s.db.exec("UPDATE audit_log SET user_id = NULL, username = ?, details = ?, pseudonymized = 1 WHERE user_id = ?",
              {pseudonym, json{{"pseudonymized", true}}.dump(), user_id});
    // Entries about the person (an administrator's change of their account) keep who acted, and name the
    // pseudonym instead of the person.
    s.db.exec("UPDATE audit_log SET details = json_set(details, '$.user_id', ?), pseudonymized = 1 "
              "WHERE json_extract(details, '$.user_id') = ?", {pseudonym, user_id});
  });
  return pseudonym;
}

void record(Services& s, const Actor& actor, const std::string& kind, const std::string& summary, const json& details) {
  if (kind == "admin_action") ++t_admin_entries;
  try {
    std::string details_text = details.dump(-1, ' ', false, json::error_handler_t::replace);
    json uid = actor.user_id ? json(*actor.user_id) : json(nullptr);
    std::string username = actor.username;
    if (username.empty() && actor.user_id)
      if (auto row = s.db.one("SELECT username FROM users WHERE id = ?", {*actor.user_id})) username = text(*row, "username");
    json uname = username.empty() ? json(nullptr) : json(username);
    std::string subject = subject_digest(uid, uname);
    std::string ddigest = details_digest(details_text);
    std::string id = new_id("au");
    std::string ts = s.now_iso();
    s.db.transaction([&] {
      auto last = s.db.one("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1");
      int64_t seq = last ? (*last)["seq"].get<int64_t>() + 1 : 1;
      std::string prev = last ? text(*last, "hash") : std::string();
      std::string hash = entry_hash(prev, seq, id, ts, kind, summary, subject, ddigest);
      s.db.exec("INSERT INTO audit_log (seq, id, ts, user_id, username, kind, summary, details, subject_digest, "
                "details_digest, prev_hash, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {seq, id, ts, uid, uname, kind, summary, details_text, subject, ddigest, prev, hash});
    });
    if (s.wake_audit) s.wake_audit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error audit: could not record %s: %s\n", kind.c_str(), e.what());
  }
}

void record_tool_call(Services& s, const std::string& user_id, const std::string& tool, const std::string& status,
                      const std::string& summary, const std::string& conversation_id) {
  std::string kind = tool == "kb_search" || tool == "project_search"      ? "kb_search"
                     : tool == "file_create" || tool == "artifact_create" ? "file_create"
                     : tool == "python_run" || tool == "code_execution"   ? "code_execution"
                                                                          : "tool_call";
  record(s, Actor{user_id, ""}, kind, "Tool " + tool + (status == "done" ? "" : " (" + status + ")"),
         {{"tool", tool}, {"status", status}, {"result", summary}, {"conversation_id", conversation_id}});
}

json list(Services& s, const Query& q) {
  std::string where = " WHERE 1 = 1";
  std::vector<SqlValue> params;
  if (!q.user_id.empty()) { where += " AND user_id = ?"; params.emplace_back(q.user_id); }
  if (!q.kind.empty()) { where += " AND kind = ?"; params.emplace_back(q.kind); }
  if (!q.from.empty()) { where += " AND ts >= ?"; params.emplace_back(q.from); }
  if (!q.to.empty()) { where += " AND ts <= ?"; params.emplace_back(upper_bound(q.to)); }
  if (!q.q.empty()) { where += " AND summary LIKE ? ESCAPE '\\'"; params.emplace_back(like_pattern(q.q)); }
  int64_t total = (*s.db.one("SELECT COUNT(*) AS n FROM audit_log" + where, params))["n"].get<int64_t>();
  auto page_params = params;
  page_params.emplace_back(std::clamp<int64_t>(q.limit, 1, 500));
  page_params.emplace_back(std::max<int64_t>(0, q.offset));
  json items = json::array();
  for (const auto& row : s.db.query("SELECT * FROM audit_log" + where + " ORDER BY seq DESC LIMIT ? OFFSET ?", page_params))
    items.push_back(public_entry(row));
  return {{"items", items}, {"total", total}};
}

std::optional<json> entry_at(Services& s, int64_t seq) {
  auto row = s.db.one("SELECT * FROM audit_log WHERE seq = ?", {seq});
  if (!row) return std::nullopt;
  json e = public_entry(*row);
  e["seq"] = seq;
  e["hash"] = (*row)["hash"];
  e["prev_hash"] = (*row)["prev_hash"];
  return e;
}

int64_t last_seq(Services& s) {
  auto row = s.db.one("SELECT MAX(seq) AS n FROM audit_log");
  return row && (*row)["n"].is_number() ? (*row)["n"].get<int64_t>() : 0;
}

std::string export_jsonl(Services& s, const std::string& from, const std::string& to) {
  std::string where = " WHERE 1 = 1";
  std::vector<SqlValue> params;
  if (!from.empty()) { where += " AND ts >= ?"; params.emplace_back(from); }
  if (!to.empty()) { where += " AND ts <= ?"; params.emplace_back(upper_bound(to)); }
  std::string out;
  for (const auto& row : s.db.query("SELECT * FROM audit_log" + where + " ORDER BY seq", params)) {
    json e = public_entry(row);
    e["seq"] = row["seq"];
    e["prev_hash"] = row["prev_hash"];
    e["hash"] = row["hash"];
    out += e.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  return out;
}

json verify(Services& s) {
  std::string expected_prev;
  int64_t checked = 0;
  int64_t expected_seq = 1;
  for (const auto& row : s.db.query("SELECT * FROM audit_log ORDER BY seq")) {
    int64_t seq = row["seq"].get<int64_t>();
    std::string subject = text(row, "subject_digest"), ddigest = text(row, "details_digest");
    bool fields_match = row["pseudonymized"].get<int64_t>() != 0 ||
                        (subject == subject_digest(row["user_id"], row["username"]) &&
                         ddigest == details_digest(text(row, "details")));
    std::string hash = entry_hash(expected_prev, seq, text(row, "id"), text(row, "ts"), text(row, "kind"),
                                  text(row, "summary"), subject, ddigest);
    // A removed entry leaves a gap in the numbering and a predecessor hash that no longer follows.
    if (seq != expected_seq || text(row, "prev_hash") != expected_prev || !fields_match || hash != text(row, "hash"))
      return {{"ok", false}, {"checked", checked}, {"first_bad_id", row["id"]}, {"last_hash", expected_prev}};
    expected_prev = hash;
    expected_seq = seq + 1;
    ++checked;
  }
  json out = {{"ok", true}, {"checked", checked}};
  if (!expected_prev.empty()) out["last_hash"] = expected_prev;
  return out;
}

int64_t pseudonymize(Services& s, const std::string& user_id, const std::string& before_iso) {
  // The same person gets the same pseudonym everywhere, so their entries still read as one person's.
  std::string pseudonym = "pseudonym-" + sha256_hex("pseudonym\n" + user_id).substr(0, 10);
  return s.db.exec("UPDATE audit_log SET user_id = NULL, username = ?, details = ?, pseudonymized = 1 "
                   "WHERE user_id = ? AND ts < ? AND pseudonymized = 0",
                   {pseudonym, json{{"pseudonymized", true}}.dump(), user_id, before_iso});
}

}  // namespace vesk::audit
