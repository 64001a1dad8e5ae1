/*
 * Keeps audit entries in one table: appends them, reads back those tied to a person, and swaps
 * that person's id for a pseudonym. Each public function first creates the table if it is missing.
 * A person can appear in the user_id column or inside the JSON details, so reading and
 * pseudonymizing cover both.
 */
#include "audit/audit.h"

#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"

namespace vesk::audit {
namespace {

void ensure_table(Services& s) {
  s.db.exec_script(
      "CREATE TABLE IF NOT EXISTS audit_log (id TEXT PRIMARY KEY, ts TEXT NOT NULL, user_id TEXT, username TEXT, "
      "kind TEXT NOT NULL, summary TEXT NOT NULL, details TEXT NOT NULL DEFAULT '{}');"
      "CREATE INDEX IF NOT EXISTS audit_log_user ON audit_log(user_id, ts);");
}

}  // namespace

void record(Services& s, const std::optional<std::string>& user_id, const std::string& kind, const std::string& summary,
            const json& details) {
  ensure_table(s);
  std::optional<std::string> username;
  // The name is copied as it stands now, so a later rename leaves old entries unchanged; an id
  // without a user row leaves it null.
  if (user_id)
    if (auto u = s.db.one("SELECT username FROM users WHERE id = ?", {*user_id})) username = (*u)["username"].get<std::string>();
  s.db.exec("INSERT INTO audit_log (id, ts, user_id, username, kind, summary, details) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {new_id("aud"), s.now_iso(), user_id, username, kind, summary, details.dump()});
}

json entries_of(Services& s, const std::string& user_id) {
  ensure_table(s);
  json out = json::array();
  // Entries by the person, and entries about them (an administrator's change names them in its details).
  for (const auto& row : s.db.query("SELECT * FROM audit_log WHERE user_id = ? OR json_extract(details, '$.user_id') = ? "
                                    "ORDER BY ts, id", {user_id, user_id}))
    out.push_back({{"id", row["id"]}, {"ts", row["ts"]}, {"kind", row["kind"]}, {"summary", row["summary"]},
                   {"details", parse_json_column(row["details"], json::object())}});
  return out;
}

std::string pseudonymize(Services& s, const std::string& user_id) {
  ensure_table(s);
  // The random token means the id alone cannot reproduce the pseudonym, and a second call yields
  // another.
  std::string pseudonym = "erased-" + sha256_hex(user_id + random_token(8)).substr(0, 12);
  s.db.exec("UPDATE audit_log SET user_id = ?, username = ? WHERE user_id = ?", {pseudonym, pseudonym, user_id});
  // Entries by someone else keep their actor; only the id in the details changes.
  s.db.exec("UPDATE audit_log SET details = json_set(details, '$.user_id', ?) WHERE json_extract(details, '$.user_id') = ?",
            {pseudonym, user_id});
  return pseudonym;
}

}  // namespace vesk::audit
