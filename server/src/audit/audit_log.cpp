#include "audit/audit_log.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>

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

// What a pseudonymised entry holds in place of its particulars: nothing of the person's own entries, and
// only the pseudonym in an entry about them.
const json kDroppedDetails = {{"pseudonymized", true}};
json details_about(const std::string& pseudonym) { return {{"pseudonymized", true}, {"user_id", pseudonym}}; }

// `pseudonymized` values. Entries pseudonymised before pseudonymisations were chained hold 1: the entry that
// opens the log in this version names each of them with a digest of what it held then (see
// adopt_earlier_pseudonyms); those it does not name, or that changed since, fail verification.
constexpr int64_t kEarlierPseudonymized = 1;
constexpr int64_t kPseudonymized = 2;
constexpr const char* kPseudonymizeAction = "audit.pseudonymize";
constexpr const char* kAdoptAction = "audit.adopt_pseudonymized";

bool earlier_pseudonym(const json& v) {
  static const std::regex form("(erased-[0-9a-f]{12}|pseudonym-[0-9a-f]{10})");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}

// What earlier versions left in a pseudonymised entry: a pseudonym where the person was (or who acted, kept),
// and the particulars dropped or naming a pseudonym. An entry naming anyone else was edited afterwards.
bool earlier_placeholders(const json& row) {
  bool subject_kept = text(row, "subject_digest") == subject_digest(row["user_id"], row["username"]);
  bool details_kept = text(row, "details_digest") == details_digest(text(row, "details"));
  json details = json::parse(text(row, "details"), nullptr, false);
  bool subject = subject_kept || (row["user_id"].is_null() && earlier_pseudonym(row["username"]));
  bool about = details.is_object() && details.contains("user_id") && earlier_pseudonym(details["user_id"]);
  return subject && (details_kept || details == kDroppedDetails || about);
}

std::string held_digest(const json& row) {
  return sha256_hex("held\n" + json::array({row["user_id"], row["username"], text(row, "details")}).dump());
}

// The entries of the chain with this action, written by the system (no person's erasure can reach them).
std::vector<json> system_actions(Services& s, const char* action) {
  return s.db.query("SELECT seq, details FROM audit_log WHERE kind = 'admin_action' AND user_id IS NULL "
                    "AND json_valid(details) AND json_extract(details, '$.action') = ? ORDER BY seq", {action});
}

// Replaces who and the particulars in the chosen entries by the pseudonym, and appends the entry that names
// them (by the system, so no later pseudonymisation of a person reaches it). One transaction: either both
// are stored or neither. Returns the number of entries changed.
int64_t replace_identity(Services& s, const std::string& pseudonym, const std::vector<int64_t>& by_person,
                         const std::vector<int64_t>& about_person) {
  if (by_person.empty() && about_person.empty()) return 0;
  return s.db.transaction([&] {
    std::string dropped = kDroppedDetails.dump(), about = details_about(pseudonym).dump();
    for (int64_t seq : by_person)
      s.db.exec("UPDATE audit_log SET user_id = NULL, username = ?, details = ?, pseudonymized = ? WHERE seq = ?",
                {pseudonym, dropped, kPseudonymized, seq});
    for (int64_t seq : about_person)
      s.db.exec("UPDATE audit_log SET details = ?, pseudonymized = ? WHERE seq = ?", {about, kPseudonymized, seq});
    std::vector<int64_t> seqs = by_person;
    seqs.insert(seqs.end(), about_person.begin(), about_person.end());
    std::sort(seqs.begin(), seqs.end());
    auto n = static_cast<int64_t>(seqs.size());
    record(s, Actor::system(), "admin_action", "Pseudonymized " + std::to_string(n) + (n == 1 ? " audit entry" : " audit entries"),
           {{"action", kPseudonymizeAction}, {"pseudonym", pseudonym}, {"seqs", seqs}});
    return n;
  });
}

std::vector<int64_t> seqs_of(Services& s, const std::string& sql, const std::vector<SqlValue>& params) {
  std::vector<int64_t> out;
  for (const auto& row : s.db.query(sql, params)) out.push_back(row["seq"].get<int64_t>());
  return out;
}

// Which pseudonyms each entry was given, from the chained pseudonymisation entries (an entry may be
// pseudonymised twice: once as about a person, then as by another).
std::map<int64_t, std::set<std::string>> pseudonyms_by_seq(Services& s) {
  std::map<int64_t, std::set<std::string>> out;
  for (const auto& row : system_actions(s, kPseudonymizeAction)) {
    json d = json::parse(text(row, "details"), nullptr, false);
    if (!d.is_object() || !d.contains("pseudonym") || !d["pseudonym"].is_string() || !d.contains("seqs") ||
        !d["seqs"].is_array())
      continue;
    int64_t by = row["seq"].get<int64_t>();
    for (const auto& seq : d["seqs"])
      // Only an entry written later can have pseudonymised it.
      if (seq.is_number_integer() && seq.get<int64_t>() < by) out[seq.get<int64_t>()].insert(d["pseudonym"].get<std::string>());
  }
  return out;
}

// What the entry that opened the log in this version found in each entry pseudonymised before.
std::map<int64_t, std::string> earlier_by_seq(Services& s) {
  std::map<int64_t, std::string> out;
  for (const auto& row : system_actions(s, kAdoptAction)) {
    json d = json::parse(text(row, "details"), nullptr, false);
    if (!d.is_object() || !d.contains("entries") || !d["entries"].is_array()) continue;
    for (const auto& e : d["entries"])
      if (e.is_array() && e.size() == 2 && e[0].is_number_integer() && e[1].is_string() &&
          e[0].get<int64_t>() < row["seq"].get<int64_t>())
        out[e[0].get<int64_t>()] = e[1].get<std::string>();
  }
  return out;
}

struct Pseudonymisations {
  std::map<int64_t, std::set<std::string>> chained;  // by seq: the pseudonyms chained entries gave it
  std::map<int64_t, std::string> earlier;            // by seq: what it held when this version took it over
};

// Whether a stored entry still holds what it was written with, or exactly what a pseudonymisation that
// names it put there. The flag is outside the hash, so it alone can never excuse a field that differs.
bool fields_hold(const json& row, const Pseudonymisations& by) {
  bool subject_kept = text(row, "subject_digest") == subject_digest(row["user_id"], row["username"]);
  bool details_kept = text(row, "details_digest") == details_digest(text(row, "details"));
  int64_t flag = row["pseudonymized"].is_number_integer() ? row["pseudonymized"].get<int64_t>() : -1;
  if (flag == 0) return subject_kept && details_kept;
  if (flag == kEarlierPseudonymized) {
    auto held = by.earlier.find(row["seq"].get<int64_t>());
    return held != by.earlier.end() && held->second == held_digest(row);
  }
  if (flag != kPseudonymized) return false;
  json details = json::parse(text(row, "details"), nullptr, false);
  const auto& pseudonyms = by.chained;
  auto named = pseudonyms.find(row["seq"].get<int64_t>());
  if (named == pseudonyms.end()) return false;
  bool subject = subject_kept || (row["user_id"].is_null() && row["username"].is_string() &&
                                  named->second.count(row["username"].get<std::string>()));
  bool placeholder = details == kDroppedDetails;
  for (const auto& p : named->second) placeholder = placeholder || details == details_about(p);
  return subject && (details_kept || placeholder);
}

}  // namespace

std::optional<Head> chain_head(Services& s) {
  auto row = s.db.one("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1");
  if (!row) return std::nullopt;
  return Head{(*row)["seq"].get<int64_t>(), text(*row, "hash")};
}

json head_json(const std::optional<Head>& head) {
  return head ? json{{"seq", head->seq}, {"hash", head->hash}} : json(nullptr);
}

void adopt_earlier_pseudonyms(Services& s) {
  s.db.transaction([&] {
    if (!system_actions(s, kAdoptAction).empty()) return;
    json taken = json::array();
    for (const auto& row : s.db.query("SELECT * FROM audit_log WHERE pseudonymized = ? ORDER BY seq", {kEarlierPseudonymized}))
      if (earlier_placeholders(row)) taken.push_back(json::array({row["seq"], held_digest(row)}));
    record(s, Actor::system(), "admin_action", "Entries pseudonymized by earlier versions: " + std::to_string(taken.size()),
           {{"action", kAdoptAction}, {"entries", taken}});
  });
}

int admin_entries_on_this_thread() { return t_admin_entries; }

void record(Services& s, const std::optional<std::string>& user_id, const std::string& kind, const std::string& summary,
            const json& details) {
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
    auto by = seqs_of(s, "SELECT seq FROM audit_log WHERE user_id = ? ORDER BY seq", {user_id});
    // Entries about the person (an administrator's change of their account) keep who acted, and name the
    // pseudonym instead of the person.
    auto about = seqs_of(s, "SELECT seq FROM audit_log WHERE json_valid(details) AND json_extract(details, '$.user_id') = ? "
                            "AND (user_id IS NULL OR user_id <> ?) ORDER BY seq", {user_id, user_id});
    replace_identity(s, pseudonym, by, about);
  });
  return pseudonym;
}

void record(Services& s, const Actor& actor, const std::string& kind_or_action, const std::string& summary,
            const json& given_details) {
  std::string kind = kind_or_action;
  json details = given_details;
  if (kind.rfind("admin.", 0) == 0) {
    if (!details.is_object()) details = json{{"value", given_details}};
    details["action"] = kind_or_action;
    kind = "admin_action";
  }
  if (kind == "admin_action") ++t_admin_entries;
  {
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
    // Inside a caller's transaction the entry is not yet visible to the delivery's readers: wake it once that ends.
    if (s.wake_audit) s.db.at_transaction_end(s.wake_audit);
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
  e["head"] = head_json(chain_head(s));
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
  // Read with the head in one transaction, so the head is never older than an entry of the file.
  auto [rows, head] = s.db.transaction([&] {
    return std::pair(s.db.query("SELECT * FROM audit_log" + where + " ORDER BY seq", params), head_json(chain_head(s)));
  });
  for (const auto& row : rows) {
    json e = public_entry(row);
    e["seq"] = row["seq"];
    e["prev_hash"] = row["prev_hash"];
    e["hash"] = row["hash"];
    e["head"] = head;
    out += e.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  return out;
}

json verify(Services& s, const std::optional<Head>& earlier) {
  auto [rows, pseudonyms] = s.db.transaction([&] {
    return std::pair(s.db.query("SELECT * FROM audit_log ORDER BY seq"), Pseudonymisations{pseudonyms_by_seq(s), earlier_by_seq(s)});
  });
  std::string expected_prev;
  int64_t checked = 0;
  int64_t expected_seq = 1;
  bool earlier_on_chain = false;
  json out = {{"ok", true}};
  for (const auto& row : rows) {
    int64_t seq = row["seq"].get<int64_t>();
    std::string hash = entry_hash(expected_prev, seq, text(row, "id"), text(row, "ts"), text(row, "kind"),
                                  text(row, "summary"), text(row, "subject_digest"), text(row, "details_digest"));
    // A removed entry leaves a gap in the numbering and a predecessor hash that no longer follows.
    if (seq != expected_seq || text(row, "prev_hash") != expected_prev || !fields_hold(row, pseudonyms) ||
        hash != text(row, "hash")) {
      out = {{"ok", false}, {"first_bad_id", row["id"]}};
      break;
    }
    if (earlier && earlier->seq == seq) earlier_on_chain = earlier->hash == hash;
    expected_prev = hash;
    expected_seq = seq + 1;
    ++checked;
  }
  out["checked"] = checked;
  if (!expected_prev.empty()) out["last_hash"] = expected_prev;
  if (!rows.empty()) out["head"] = {{"seq", rows.back()["seq"]}, {"hash", rows.back()["hash"]}};
  if (earlier) {
    // A head held from before is still on the chain only if the entry of its number verifies with its hash:
    // an end cut off, or rewritten and chained anew, loses it.
    out["earlier_head"] = {{"seq", earlier->seq}, {"hash", earlier->hash}, {"on_chain", earlier_on_chain}};
    if (!earlier_on_chain) out["ok"] = false;
  }
  return out;
}

int64_t pseudonymize(Services& s, const std::string& user_id, const std::string& before_iso) {
  // The same person gets the same pseudonym everywhere, so their entries still read as one person's.
  std::string pseudonym = "pseudonym-" + sha256_hex("pseudonym\n" + user_id).substr(0, 10);
  return s.db.transaction([&] {
    return replace_identity(s, pseudonym, seqs_of(s, "SELECT seq FROM audit_log WHERE user_id = ? AND ts < ? ORDER BY seq",
                                                  {user_id, before_iso}), {});
  });
}

}  // namespace vesk::audit
