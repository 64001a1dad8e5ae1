/*
 * Mirrors file shares into knowledge bases: a crawl compares the share's listing with the
 * connector_files table to decide what to store, reindex, skip or delete. A sync enters through
 * start(), which claims the connector in g_running and inserts a 'running' row; crawl() then does
 * the work, on a Runner thread or in the caller, and writes the outcome to that row. The claim has
 * to come before crawl(). g_running is shared between threads under g_running_mutex. Runner also
 * has a timer loop that starts due connectors and the retention pass, and stop() joins its
 * threads.
 */
#include "connectors/connectors.h"

#include <cstdio>
#include <limits>
#include <map>
#include <regex>

#include "audit/audit_log.h"
#include "audit/retention.h"
#include "connectors/source.h"
#include "core/crypto.h"
#include "core/services.h"
#include "http/fields.h"
#include "ingest/space.h"
#include "core/file_bytes.h"

namespace vesk::connectors {
namespace {

// A listing that reaches this many files is taken as cut short, and crawl() then deletes nothing.
constexpr size_t kMaxFilesPerCrawl = 100000;
constexpr int64_t kMiB = 1024 * 1024;
// Counted in a row: a successful read sets the count back to 0, while files skipped without a
// successful read leave it as it is.
constexpr int kFailuresBeforeGivingUp = 5;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 are where char is signed.
std::string lower(std::string v) {
  for (auto& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return v;
}

// Matches p from pi against s from si, both to their ends. Plain characters advance in the loop; a
// wildcard tries each possible end of its own match and recurses for the rest of the pattern, so
// the first split that works wins.
bool match_from(const std::string& p, size_t pi, const std::string& s, size_t si) {
  while (pi < p.size()) {
    if (p.compare(pi, 3, "**/") == 0) {
      // Zero or more whole folders.
      for (size_t k = si; k <= s.size(); ++k)
        if ((k == si || s[k - 1] == '/') && match_from(p, pi + 3, s, k)) return true;
      return false;
    }
    if (p.compare(pi, 2, "**") == 0) {
      for (size_t k = si; k <= s.size(); ++k)
        if (match_from(p, pi + 2, s, k)) return true;
      return false;
    }
    char c = p[pi];
    if (c == '*') {
      for (size_t k = si; k <= s.size(); ++k) {
        if (match_from(p, pi + 1, s, k)) return true;
        if (k < s.size() && s[k] == '/') break;
      }
      return false;
    }
    // Comes after the wildcards because those may match nothing at the end of the path: for "a*"
    // on "a" the star is tried with nothing left and succeeds. A plain character or "?" needs one
    // more character.
    if (si >= s.size()) return false;
    if (c == '?') {
      if (s[si] == '/') return false;
    } else if (c != s[si]) {
      return false;
    }
    ++pi;
    ++si;
  }
  // The pattern must use up the whole path: "docs/a" does not match "docs/a.pdf".
  return si == s.size();
}

// A missing key, a NULL column and a value that is not a string all read as the empty string, so
// callers need no check of their own.
std::string text(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Glob lists are stored as JSON text in one column. Parsing runs with exceptions off, so text that
// is empty or malformed gives an empty list instead of failing the request or the crawl.
json string_list(const json& row, const char* key) {
  json v = json::parse(text(row, key), nullptr, false);
  return v.is_array() ? v : json::array();
}

std::vector<std::string> strings(const json& arr) {
  std::vector<std::string> out;
  for (const auto& v : arr)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Also serves as the existence check for callers that do not need the row, such as runs().
json connector_row(Services& s, const std::string& id) {
  auto row = s.db.one("SELECT * FROM connectors WHERE id = ?", {id});
  if (!row) throw HttpError(404, "Connector not found");
  return *row;
}

// Builds the connector as the API shows it. The password is reported only as set or not set, and
// the newest run is joined in; rowid decides between runs with the same started_at. last_error is
// filled only when that newest run failed, so a later success or a run in progress hides an older
// error.
json record_of(Services& s, const json& row) {
  auto last = s.db.one("SELECT started_at, status, error FROM connector_runs WHERE connector_id = ? "
                       "ORDER BY started_at DESC, rowid DESC LIMIT 1", {row["id"]});
  return {{"id", row["id"]},
          {"kind", row["kind"]},
          {"name", row["name"]},
          {"kb_id", row["kb_id"]},
          {"host", row["host"]},
          {"share", row["share"]},
          {"path", row["path"]},
          {"domain", row["domain"]},
          {"username", row["username"]},
          {"password_set", row["password_sealed"].is_string()},
          {"schedule_minutes", row["schedule_minutes"]},
          {"include_globs", string_list(row, "include_globs")},
          {"exclude_globs", string_list(row, "exclude_globs")},
          {"max_file_mb", row["max_file_mb"]},
          {"delete_missing", row["delete_missing"].get<int64_t>() != 0},
          {"enabled", row["enabled"].get<int64_t>() != 0},
          {"last_run_at", last ? (*last)["started_at"] : json(nullptr)},
          {"last_status", last ? (*last)["status"] : json(nullptr)},
          {"last_error", last && (*last)["status"] == "error" ? (*last)["error"] : json(nullptr)}};
}

// The connector form: every field checked, each refusal naming it. `current` fills fields a partial update
// leaves out.
struct Form {
  std::string name, kb_id, host, share, path, domain, username;
  std::optional<std::string> password;  // a new one to store
  // Set by an explicit null in the body. A missing or empty password sets neither this nor
  // `password`, so an update keeps the stored one.
  bool clear_password = false;
  // 0 is allowed in both: schedule_loop() passes over connectors with 0 minutes, and crawl()
  // applies no size limit of its own for 0 MB.
  int64_t schedule_minutes = 60, max_file_mb = 50;
  std::vector<std::string> include, exclude;
  bool delete_missing = false, enabled = true;
};

// Without `current` (create) a missing field takes its default or is refused; with it (update) the
// stored value is used. The checks on host, share, path and kb_id run on the merged result, so a
// partial update is also refused when a stored value no longer passes, for example after its
// knowledge base was deleted.
Form read_form(Services& s, const json& body, const std::optional<json>& current) {
  BodyFields f(body);
  Form out;
  auto text_field = [&](const char* name, size_t max, bool required) {
    if (!f.has(name) && current) return text(*current, name);
    // An explicit null counts as empty: it clears an optional field and is refused for a required
    // one.
    std::string v = f.has(name) && !f.raw(name).is_null() ? f.text(name, {.allow_blank = !required, .max_length = max}) : "";
    // For text that is all blanks find_first_not_of gives npos and everything is erased; on the
    // then empty string npos + 1 wraps to 0, so the second erase is harmless.
    v.erase(0, v.find_first_not_of(" \t\r\n"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    if (required && v.empty()) throw HttpError::validation(name, "Value error, must not be empty");
    // Read as unsigned char so that the bytes of UTF-8 letters, 128 and up, do not turn negative
    // and count as control characters.
    for (unsigned char ch : v)
      if (ch < 32) throw HttpError::validation(name, "Value error, control characters are not allowed");
    return v;
  };
  // The value is only checked, not kept: create() writes 'smb' itself.
  if (f.has("kind") && !f.raw("kind").is_null()) f.choice("kind", {"smb"});
  out.name = text_field("name", 200, true);
  out.kb_id = text_field("kb_id", 200, true);
  out.host = text_field("host", 255, true);
  out.share = text_field("share", 255, true);
  out.path = text_field("path", 2000, false);
  out.domain = text_field("domain", 255, false);
  out.username = text_field("username", 255, false);
  // An IPv6 address needs brackets, since a bare colon introduces the port: "nas:445" and
  // "[fe80::1]:445" pass, "fe80::1" does not.
  static const std::regex host_re(R"(^([A-Za-z0-9._-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)");
  if (!std::regex_match(out.host, host_re))
    throw HttpError::validation("host", "Value error, a host name or address, optionally with :port", out.host);
  if (out.share.find_first_of("/\\") != std::string::npos || out.share == "." || out.share == "..")
    throw HttpError::validation("share", "Value error, a share name without slashes", out.share);
  // The copy is for the check alone; the path is stored with the slashes it was given. The added
  // slashes make ".." count as a whole folder name at either end too: "docs\.." becomes
  // "/docs/../" and is refused, while "a..b" passes.
  std::string p = out.path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (("/" + p + "/").find("/../") != std::string::npos)
    throw HttpError::validation("path", "Value error, the path may not climb out of the share", out.path);
  if (!s.db.one("SELECT id FROM kbs WHERE id = ?", {out.kb_id}))
    throw HttpError::validation("kb_id", "Value error, unknown knowledge base", out.kb_id);
  if (f.has("password") && f.raw("password").is_string() && !f.raw("password").get<std::string>().empty())
    out.password = f.text("password", {.allow_blank = true, .max_length = 1024});
  out.clear_password = f.has("password") && f.raw("password").is_null();
  auto number = [&](const char* name, int64_t fallback, int64_t max) {
    return f.integer(name, current ? (*current)[name].get<int64_t>() : fallback, 0, max);
  };
  out.schedule_minutes = number("schedule_minutes", 60, 60 * 24 * 366);
  // The upper bound keeps the conversion to bytes in crawl() far from overflow: 1048576 MB times
  // 1048576 is 2^40.
  out.max_file_mb = number("max_file_mb", 50, 1024 * 1024);
  auto globs = [&](const char* name) {
    if (!f.has(name) && current) return strings(string_list(*current, name));
    auto list = f.text_list(name, 200);
    for (const auto& g : list)
      if (g.size() > 500) throw HttpError::validation(name, "Value error, a pattern is at most 500 characters");
    return list;
  };
  out.include = globs("include_globs");
  out.exclude = globs("exclude_globs");
  auto flag = [&](const char* name, bool fallback) {
    return f.flag(name, current ? (*current)[name].get<int64_t>() != 0 : fallback);
  };
  out.delete_missing = flag("delete_missing", false);
  out.enabled = flag("enabled", true);
  return out;
}

std::mutex g_running_mutex;
// Ids of the claimed connectors. It lives in memory, so it is empty after a restart, while rows in
// connector_runs may still say 'running'; Runner::start_schedule() settles those.
std::set<std::string> g_running;

// Turns a row into the address open_source() needs, unsealing the password at this point. With no
// sealed password, or when unsealing yields none, the password is empty.
ShareAddress spec_of(Services& s, const json& row) {
  ShareAddress where{text(row, "host"), text(row, "share"), text(row, "path"), text(row, "domain"), text(row, "username"), ""};
  if (row["password_sealed"].is_string()) where.password = s.secrets.open(row["password_sealed"].get<std::string>()).value_or("");
  return where;
}

}  // namespace

// Only the pattern has its slashes unified and its leading "./" and "/" removed; the path is
// expected relative to the connector's folder with forward slashes, as the listing gives it. Both
// are lowered before matching.
bool glob_match(const std::string& pattern, const std::string& path) {
  std::string p = lower(pattern), s = lower(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  // A pattern such as "/" has nothing left here and matches no file.
  if (p.empty()) return false;
  if (p.find('/') == std::string::npos) {
    auto slash = s.rfind('/');
    return match_from(p, 0, slash == std::string::npos ? s : s.substr(slash + 1), 0);
  }
  return match_from(p, 0, s, 0);
}

bool picked(const std::vector<std::string>& include, const std::vector<std::string>& exclude, const std::string& path) {
  bool in = include.empty() || std::any_of(include.begin(), include.end(), [&](const auto& g) { return glob_match(g, path); });
  return in && std::none_of(exclude.begin(), exclude.end(), [&](const auto& g) { return glob_match(g, path); });
}

json list(Services& s) {
  json items = json::array();
  for (const auto& row : s.db.query("SELECT * FROM connectors ORDER BY name COLLATE NOCASE, id")) items.push_back(record_of(s, row));
  return {{"items", items}};
}

// The answer is read back from the database, so it shows what was stored. Without a password the
// column is NULL, which record_of() reports as not set.
json create(Services& s, const json& body) {
  Form f = read_form(s, body, std::nullopt);
  std::string id = new_id("con");
  s.db.exec("INSERT INTO connectors (id, kind, name, kb_id, host, share, path, domain, username, password_sealed, "
            "schedule_minutes, include_globs, exclude_globs, max_file_mb, delete_missing, enabled, created_at) "
            "VALUES (?, 'smb', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, f.name, f.kb_id, f.host, f.share, f.path, f.domain, f.username,
             f.password ? SqlValue(s.secrets.seal(*f.password)) : SqlValue(), f.schedule_minutes, json(f.include).dump(),
             json(f.exclude).dump(), f.max_file_mb, f.delete_missing, f.enabled, s.now_iso()});
  return record_of(s, connector_row(s, id));
}

// The row is loaded first, both for the 404 and as the source of the fields the body leaves out.
// The password is written by a separate statement because leaving it alone is one of three
// outcomes.
json update(Services& s, const std::string& id, const json& body) {
  json current = connector_row(s, id);
  Form f = read_form(s, body, current);
  s.db.exec("UPDATE connectors SET name = ?, kb_id = ?, host = ?, share = ?, path = ?, domain = ?, username = ?, "
            "schedule_minutes = ?, include_globs = ?, exclude_globs = ?, max_file_mb = ?, delete_missing = ?, enabled = ? "
            "WHERE id = ?",
            {f.name, f.kb_id, f.host, f.share, f.path, f.domain, f.username, f.schedule_minutes, json(f.include).dump(),
             json(f.exclude).dump(), f.max_file_mb, f.delete_missing, f.enabled, id});
  // Without a new password the stored one stays; null removes it.
  if (f.password) s.db.exec("UPDATE connectors SET password_sealed = ? WHERE id = ?", {s.secrets.seal(*f.password), id});
  else if (f.clear_password) s.db.exec("UPDATE connectors SET password_sealed = NULL WHERE id = ?", {id});
  return record_of(s, connector_row(s, id));
}

void remove(Services& s, const std::string& id) {
  if (s.db.exec("DELETE FROM connectors WHERE id = ?", {id}) == 0) throw HttpError(404, "Connector not found");
}

// An unknown id still throws a 404, as the row is loaded outside the try. Trouble with the share
// comes back as a normal result with ok false and the message, so a form can show it.
json test(Services& s, const std::string& id) {
  json row = connector_row(s, id);
  try {
    auto source = open_source(s, spec_of(s, row));
    return {{"ok", true}, {"entries", source->first_entries(20)}};
  } catch (const std::exception& e) {
    return {{"ok", false}, {"entries", json::array()}, {"error", e.what()}};
  }
}

// The limit is clamped to 1 to 200: 0 gives one run, 500 gives 200. Stats are null for a run that
// has not recorded any, or when the stored text does not parse.
json runs(Services& s, const std::string& id, int64_t limit) {
  connector_row(s, id);
  json items = json::array();
  for (const auto& r : s.db.query("SELECT id, started_at, status, stats, error FROM connector_runs WHERE connector_id = ? "
                                  "ORDER BY started_at DESC, rowid DESC LIMIT ?", {id, std::clamp<int64_t>(limit, 1, 200)})) {
    json stats = r["stats"].is_string() ? json::parse(r["stats"].get<std::string>(), nullptr, false) : json(nullptr);
    items.push_back({{"id", r["id"]}, {"started_at", r["started_at"]}, {"status", r["status"]},
                     {"stats", stats.is_discarded() ? json(nullptr) : stats}, {"error", r["error"]}});
  }
  return {{"items", items}};
}

// insert() reports whether the id was new, so checking and claiming are one step under the lock
// and two callers cannot both get true for the same claim.
bool begin(Services&, const std::string& id) {
  std::lock_guard lock(g_running_mutex);
  return g_running.insert(id).second;
}

void end(const std::string& id) {
  std::lock_guard lock(g_running_mutex);
  g_running.erase(id);
}

std::string start(Services& s, const std::string& id, Runner* runner) {
  json row = connector_row(s, id);
  if (row["enabled"].get<int64_t>() == 0)
    throw HttpError(422, "This connector is disabled; enable it before syncing");
  if (!begin(s, id)) throw HttpError(409, "A sync is already running for this connector");
  std::string run_id = new_id("crun");
  // The claim is already held here. If the row cannot be inserted no crawl will follow to release
  // it, and later syncs would be refused with 409.
  try {
    s.db.exec("INSERT INTO connector_runs (id, connector_id, started_at, status) VALUES (?, ?, ?, 'running')",
              {run_id, id, s.now_iso()});
  } catch (...) {
    end(id);
    throw;
  }
  if (runner) runner->launch(id, run_id);
  else crawl(s, id, run_id);
  return run_id;
}

// Expects the connector claimed and the run row inserted, as start() does. Standard exceptions do
// not reach the caller: they end up in the run's error. Files stored before a failure stay stored
// and are counted.
void crawl(Services& s, const std::string& id, const std::string& run_id) {
  // `failed` counts files the share would not give: a run with any is an error run, and deletes nothing,
  // since a file that could not be read is no proof that the others are gone.
  int64_t added = 0, updated = 0, deleted = 0, skipped = 0, failed = 0;
  std::optional<std::string> error;  // the first failure, as the run reports it
  try {
    json row = connector_row(s, id);
    std::string kb_id = text(row, "kb_id");
    if (!s.db.one("SELECT id FROM kbs WHERE id = ?", {kb_id})) throw SourceError("The target knowledge base no longer exists");
    FileSpace kb = FileSpace::knowledge_base(kb_id);
    auto include = strings(string_list(row, "include_globs")), exclude = strings(string_list(row, "exclude_globs"));
    int64_t max_mb = row["max_file_mb"].get<int64_t>();
    // 0 sets no limit of the connector's own; the server's ingest limit still applies.
    int64_t max_bytes = max_mb > 0 ? max_mb * kMiB : std::numeric_limits<int64_t>::max();
    auto source = open_source(s, spec_of(s, row));
    auto files = source->list_files(kMaxFilesPerCrawl, s.cfg.ingest.max_depth);
    // Lets a test change the share between the listing and the reads.
    if (s.cfg.test_controls) s.faults.wait_open(kListedGate, std::chrono::minutes(2));
    std::set<std::string> seen;
    int failures_in_a_row = 0;
    for (const auto& f : files) {
      if (!picked(include, exclude, f.rel_path)) continue;
      // Noted before the size checks and the read, so a file that is skipped or fails still counts
      // as present. A path the globs no longer pick is not noted, so with delete_missing on its
      // document goes too.
      seen.insert(f.rel_path);
      auto known = s.db.one("SELECT * FROM connector_files WHERE connector_id = ? AND rel_path = ?", {id, f.rel_path});
      // True only while the document from an earlier crawl still exists in this knowledge base. If
      // it was deleted, or the connector now targets another knowledge base, the file is read and
      // stored as new even though its size and time are unchanged.
      bool doc = known && s.db.one("SELECT id FROM stored_files WHERE id = ? AND source = 'documents' AND kb_id = ?",
                                   {(*known)["document_id"], kb_id});
      if (f.size > max_bytes) {
        ++skipped;
        continue;
      }
      if (doc && (*known)["size_bytes"] == f.size && (*known)["mtime"] == f.mtime) {
        ++skipped;
        continue;
      }
      std::string data;
      try {
        data = source->read(f.rel_path, max_bytes);
        failures_in_a_row = 0;
      } catch (const FileTooLarge&) {
        ++skipped;  // grew past the limit since the listing
        continue;
      } catch (const SourceError& e) {
        ++failed;
        if (!error) error = e.what();
        // Reads that keep failing mean the share itself has gone; each further one would only wait for its
        // own time-out.
        if (++failures_in_a_row >= kFailuresBeforeGivingUp) break;
        continue;
      }
      std::string sha = sha256_hex(data);
      // The file was touched but its content is the same. Storing the new size and time lets the
      // next crawl skip it without reading; the document is not indexed again.
      if (doc && text(*known, "sha256") == sha) {
        s.db.exec("UPDATE connector_files SET size_bytes = ?, mtime = ? WHERE connector_id = ? AND rel_path = ?",
                  {f.size, f.mtime, id, f.rel_path});
        ++skipped;
        continue;
      }
      std::string doc_id;
      if (doc) {
        // The document keeps its place (an administrator may have moved it) and is indexed anew.
        doc_id = text(*known, "document_id");
        // New bytes, the queued status and the removal of the old chunks belong together: half of
        // it would leave chunks of the old text beside the new content.
        s.db.transaction([&] {
          s.db.exec("UPDATE stored_files SET size_bytes = ?, status = 'queued', error = NULL, skip_reason = NULL, "
                    "created_at = ? WHERE id = ?",
                    {static_cast<int64_t>(data.size()), s.now_iso(), doc_id});
          put_file_bytes(s.db, doc_id, data);
          s.db.exec("DELETE FROM chunks WHERE file_id = ?", {doc_id});
        });
        ++updated;
      } else {
        json stored = store_files(s, kb, {{f.rel_path, data}}, std::nullopt, std::nullopt);
        const json& item = stored["items"][0];
        // No connector_files entry is written for a file the store turned down, so the next crawl
        // offers it again.
        if (item["status"] == "skipped") {
          ++skipped;
          continue;
        }
        doc_id = item["id"];
        item.value("replaced", false) ? ++updated : ++added;
      }
      // Size and time come from the listing, not from the read. If the file changed in between,
      // the next listing differs from what is recorded here and the file is read again.
      s.db.exec("INSERT INTO connector_files (connector_id, rel_path, document_id, size_bytes, mtime, sha256) "
                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(connector_id, rel_path) DO UPDATE SET document_id = excluded.document_id, "
                "size_bytes = excluded.size_bytes, mtime = excluded.mtime, sha256 = excluded.sha256",
                {id, f.rel_path, doc_id, f.size, f.mtime, sha});
      s.queued_documents();
    }
    // A listing cut at the file limit has not seen the rest of the share: nothing in it counts as gone.
    bool listed_all = files.size() < kMaxFilesPerCrawl;
    if (failed == 0 && listed_all && row["delete_missing"].get<int64_t>() != 0) {
      std::set<std::string> emptied;  // folders of the share that documents were deleted from, and their parents
      for (const auto& known : s.db.query("SELECT rel_path, document_id FROM connector_files WHERE connector_id = ?", {id})) {
        std::string rel = text(known, "rel_path");
        if (seen.count(rel)) continue;
        // Adds the number of rows removed, so a document that is already gone or sits in another
        // knowledge base adds 0; the connector_files entry is dropped either way.
        deleted += s.db.exec("DELETE FROM stored_files WHERE id = ? AND source = 'documents' AND kb_id = ?",
                             {known["document_id"], kb_id});
        s.db.exec("DELETE FROM connector_files WHERE connector_id = ? AND rel_path = ?", {id, rel});
        // Walks up the parents: "a/b/c.pdf" gives "a/b", then "a". The slash > 0 test keeps slash
        // - 1 from wrapping around on a path that begins with a slash.
        for (size_t slash = rel.rfind('/'); slash != std::string::npos && slash > 0; slash = rel.rfind('/', slash - 1))
          emptied.insert(rel.substr(0, slash));
      }
      // A folder deleted or renamed on the share leaves its old folder behind in the knowledge base.
      remove_empty_folders(s, kb, emptied);
    }
  } catch (const std::exception& e) {
    if (!error) error = e.what();
  }
  json stats = {{"added", added}, {"updated", updated}, {"deleted", deleted}, {"skipped", skipped}, {"failed", failed}};
  try {
    // The run reads as finished and the connector is free again at the same moment: whoever sees the
    // outcome may start the next sync at once.
    {
      // Held across the transaction, so a begin() from another thread waits until the outcome is
      // stored.
      std::lock_guard lock(g_running_mutex);
      // The outcome and its audit entry are stored together or not at all.
      s.db.transaction([&] {
        s.db.exec("UPDATE connector_runs SET status = ?, finished_at = ?, stats = ?, error = ? WHERE id = ?",
                  {error ? "error" : "ok", s.now_iso(), stats.dump(), error, run_id});
        audit::record(s, audit::Actor::system(), "admin_action", error ? "Connector sync failed" : "Connector sync",
                      {{"connector_id", id}, {"run_id", run_id}, {"stats", stats}, {"error", error ? json(*error) : json(nullptr)}});
      });
      g_running.erase(id);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error connector %s: could not record the run: %s\n", id.c_str(), e.what());
  }
  end(id);  // when recording the outcome failed
}

// Takes over a claimed run. Once stop() has begun no thread is added; the run is closed as an
// error and the claim released here, because crawl() will not run for it. Otherwise the thread is
// kept in crawls_ for stop() to join.
void Runner::launch(const std::string& id, const std::string& run_id) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    s_.db.exec("UPDATE connector_runs SET status = 'error', error = 'The server stopped' WHERE id = ?", {run_id});
    end(id);
    return;
  }
  crawls_.emplace_back([this, id, run_id] { crawl(s_, id, run_id); });
}

// Belongs before the first launch: the update closes whatever row says 'running', including one
// that a live crawl had just inserted.
void Runner::start_schedule() {
  // Runs a stopped server left "running" can never finish.
  s_.db.exec("UPDATE connector_runs SET status = 'error', error = 'The server stopped during the sync' WHERE status = 'running'");
  if (s_.cfg.connector_check_seconds <= 0) return;
  // Set before the thread starts, since schedule_loop() reads it without a lock.
  started_ms_ = s_.now();
  schedule_ = std::thread([this] { schedule_loop(); });
}

// The flag is set under the mutex so the waiting loop cannot miss it. The schedule thread is
// joined first, as it may still be inside start(). Calling it again, as the destructor does, finds
// nothing left to join.
void Runner::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (schedule_.joinable()) schedule_.join();
  std::vector<std::thread> crawls;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the joins run without the mutex; a launch() arriving meanwhile can take it
    // and close its run instead of waiting for long crawls.
    crawls.swap(crawls_);
  }
  for (auto& t : crawls)
    if (t.joinable()) t.join();
}

void Runner::schedule_loop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Waits one interval before each pass, the first included, and returns at once when stop()
      // sets the flag.
      if (cv_.wait_for(lock, std::chrono::seconds(s_.cfg.connector_check_seconds), [this] { return stopping_; })) return;
    }
    try {
      int64_t now = s_.now();
      for (const auto& c : s_.db.query("SELECT id, schedule_minutes FROM connectors WHERE enabled = 1 AND schedule_minutes > 0")) {
        auto last = s_.db.one("SELECT started_at FROM connector_runs WHERE connector_id = ? ORDER BY started_at DESC LIMIT 1", {c["id"]});
        auto last_ms = last ? ms_from_iso((*last)["started_at"].get<std::string>()) : std::nullopt;
        // Measured from the start of the last run, whatever its outcome: with 60 minutes the next
        // is due 3600000 ms after that start. A connector that has never run is due at the first
        // check.
        if (last_ms && now - *last_ms < c["schedule_minutes"].get<int64_t>() * 60000) continue;
        try {
          start(s_, c["id"].get<std::string>(), this);
        } catch (const HttpError&) {
          // Running already, or gone meanwhile: the next check decides again.
        }
      }
      // Retention is a daily pass of the same kind.
      if (retention::due(s_, started_ms_)) {
        try {
          retention::run(s_);
        } catch (const HttpError&) {
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error schedule: %s\n", e.what());
    }
  }
}

}  // namespace vesk::connectors
