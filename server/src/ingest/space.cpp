/*
 * Keeps the folder tree and the files of a knowledge base or project in the database: listing,
 * creating, renaming, moving, deleting and uploading. The FileSpace passed to these functions
 * names the folder table, the owner column and the file source, and sql() writes those into shared
 * query texts, so one set of functions serves both kinds. Changes that depend on a check, such as
 * a name clash or a folder's owner, make the check and the write in one transaction. Uploads run
 * from upload_files to store_files, which places the files and leaves them with status queued for
 * indexing.
 */
#include "ingest/space.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_map>

#include "core/crypto.h"
#include "core/services.h"
#include "files/preview.h"
#include "http/json_text.h"
#include "ingest/limits.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

// Only names from the space itself go into the text; ids and names from requests are bound through
// `?` and must stay that way, since the replacement does no quoting.
std::string sql(const FileSpace& sp, std::string text) {
  // Placeholders for the fixed table and column names of the space.
  auto put = [&](const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  put("{folders}", sp.folder_table());
  put("{owner}", sp.owner_column());
  put("{source}", std::string("'") + sp.file_source() + "'");
  return text;
}

std::vector<json> folder_rows(Services& s, const FileSpace& sp) {
  return s.db.query(sql(sp, "SELECT id, parent_id, name FROM {folders} WHERE {owner} = ?"), {sp.owner_id});
}

// The owner is part of the query, so a folder of another owner answers 404 just as a missing one
// does. The functions below call this before they use a folder id from a request.
json require_folder(Services& s, const FileSpace& sp, const std::string& id) {
  auto row = s.db.one(sql(sp, "SELECT id, parent_id, name FROM {folders} WHERE id = ? AND {owner} = ?"), {id, sp.owner_id});
  if (!row) throw HttpError(404, "Folder not found");
  return *row;
}

// The folder of this name directly inside `parent` (the root when none); names compare without case.
std::optional<std::string> child_folder(Services& s, const FileSpace& sp, const std::optional<std::string>& parent,
                                        const std::string& name) {
  // `IS ?` and not `=`, because a null parent stands for the root and `= NULL` matches no row in
  // SQL. NOCASE folds ASCII letters only, which agrees with the lower_ascii keys in store_files.
  auto found = s.db.one(sql(sp, "SELECT id FROM {folders} WHERE {owner} = ? AND parent_id IS ? AND name = ? COLLATE NOCASE"),
                        {sp.owner_id, parent, name});
  return found ? std::optional<std::string>((*found)["id"].get<std::string>()) : std::nullopt;
}

// The folder and every folder below it.
std::set<std::string> subtree(const std::vector<json>& folders, const std::string& root) {
  std::map<std::string, std::vector<std::string>> children;
  for (const auto& f : folders)
    if (f["parent_id"].is_string()) children[f["parent_id"]].push_back(f["id"]);
  std::set<std::string> out{root};
  std::vector<std::string> todo{root};
  while (!todo.empty()) {
    std::string at = todo.back();
    todo.pop_back();
    // insert reports whether the id is new; only new ids are pushed, so a cycle in the parent
    // links still ends.
    for (const auto& c : children[at])
      if (out.insert(c).second) todo.push_back(c);
  }
  return out;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A folder name that can stand as one segment of a path.
std::string folder_name(const json& value) {
  if (!value.is_string()) throw HttpError::validation("name", "Input should be a valid string");
  // Trimmed before the checks, so that " .. " is refused like ".." and a name of spaces counts as
  // empty.
  std::string name = trimmed(value.get<std::string>());
  if (name.empty()) throw HttpError::validation("name", "Folder name must not be empty");
  if (name.size() > 255) throw HttpError::validation("name", "Folder name is longer than 255 characters");
  // A slash would split the name in two when paths are built or walked. The cast to unsigned keeps
  // the bytes of non-ASCII UTF-8 letters, negative where char is signed, from counting as control
  // characters.
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    throw HttpError::validation("name", "Folder name cannot be . or .. nor hold / \\ or control characters");
  return name;
}

// Null and an empty string both mean the root. `field` is the name of the request field the error
// reports, as callers use different ones.
std::optional<std::string> parent_of(const json& value, const char* field) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw HttpError::validation(field, "Input should be a valid string or null");
  if (value.get<std::string>().empty()) return std::nullopt;
  return value.get<std::string>();
}

// `except` is the id of a folder to leave out, such as the one being renamed: changing "docs" to
// "Docs" matches its own row without case and must still go through.
void refuse_folder_clash(Services& s, const FileSpace& sp, const std::optional<std::string>& parent, const std::string& name,
                         const std::string& except = "") {
  auto clash = s.db.one(sql(sp, "SELECT id FROM {folders} WHERE {owner} = ? AND parent_id IS ? AND name = ? COLLATE NOCASE "
                                "AND id <> ?"), {sp.owner_id, parent, name, except});
  if (clash) throw HttpError(409, "A folder named “" + name + "” already exists there");
}

void refuse_file_clash(Services& s, const FileSpace& sp, const std::optional<std::string>& folder, const std::string& name,
                       const std::string& except = "") {
  auto clash = s.db.one(sql(sp, "SELECT id FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id IS ? "
                                "AND filename = ? COLLATE NOCASE AND id <> ?"), {sp.owner_id, folder, name, except});
  if (clash) throw HttpError(409, "A file named “" + name + "” already exists there");
}

json nullable(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

std::optional<std::string> opt(const json& v) {
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

}  // namespace

// Climbs from the folder to the root and joins the names in reverse: for c in b in a it collects
// c, b, a and returns "a/b/c". The result is cached in the object, so a later rename or move is
// not seen by it. An unknown folder gives an empty path, and file_path then returns the bare file
// name.
const std::string& FolderPaths::folder_path(const std::string& folder_id) {
  if (auto it = known_.find(folder_id); it != known_.end()) return it->second;
  std::vector<std::string> names;
  std::set<std::string> seen;  // a damaged parent chain must not loop
  for (std::optional<std::string> at = folder_id; at && seen.insert(*at).second;) {
    auto row = s_.db.one(sql(space_, "SELECT parent_id, name FROM {folders} WHERE id = ? AND {owner} = ?"), {*at, space_.owner_id});
    if (!row) break;
    names.push_back((*row)["name"]);
    at = opt((*row)["parent_id"]);
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
  return known_[folder_id] = path;
}

std::string FolderPaths::file_path(const json& folder_id, const std::string& name) {
  if (!folder_id.is_string()) return name;
  const std::string& folder = folder_path(folder_id.get<std::string>());
  return folder.empty() ? name : folder + "/" + name;
}

namespace {

// Every folder of the space by name, with its counts (each folder keeps its own; the subtree's are summed here). A
// tree of ten thousand folders is read on every refresh of an upload, so rows are read in place, their texts go
// into one buffer rather than three strings per folder, and folders are found by hash.
class FolderEntries {
 public:
  // Offsets into text_ and not pointers, because the buffer can move when text is appended.
  // `direct` comes from the folder's file_count column; `total` adds the folders below. The parent
  // offsets mean something only when has_parent is set.
  struct Entry {
    size_t id, id_len, name, name_len, parent, parent_len;
    bool has_parent;
    int64_t direct, total;
  };

  // Works in three steps that must stay in this order: read the rows, find each folder's parent by
  // hash, then add each count up the chain of parents. A parent that is not among the rows ends
  // the chain like the root does.
  FolderEntries(Services& s, const FileSpace& sp) {
    s.db.each(sql(sp, "SELECT id, parent_id, name, file_count FROM {folders} WHERE {owner} = ? ORDER BY name, id"),
              {sp.owner_id}, [&](const Db::Row& r) {
                Entry e{};
                std::tie(e.id, e.id_len) = keep(r.text(0));
                std::tie(e.name, e.name_len) = keep(r.text(2));
                e.has_parent = !r.is_null(1);
                if (e.has_parent) std::tie(e.parent, e.parent_len) = keep(r.text(1));
                e.direct = r.integer(3);
                rows.push_back(e);
              });
    // The buffer is complete, so views into it stay valid from here on.
    std::unordered_map<std::string_view, size_t> at;
    at.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) at.emplace(id(rows[i]), i);
    std::vector<ptrdiff_t> parent(rows.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].has_parent)
        if (auto it = at.find(parent_id(rows[i])); it != at.end()) parent[i] = static_cast<ptrdiff_t>(it->second);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].direct == 0) continue;
      // A damaged parent chain must not loop: no chain is longer than the number of folders.
      size_t steps = 0;
      // Adds the folder's own count to itself and to each ancestor. With a holding b holding c and
      // own counts 1, 2 and 4, the totals come out as 7, 6 and 4.
      for (ptrdiff_t f = static_cast<ptrdiff_t>(i); f >= 0 && steps <= rows.size(); f = parent[f], ++steps)
        rows[f].total += rows[i].direct;
    }
  }

  std::string_view id(const Entry& e) const { return {text_.data() + e.id, e.id_len}; }
  std::string_view name(const Entry& e) const { return {text_.data() + e.name, e.name_len}; }
  std::string_view parent_id(const Entry& e) const { return {text_.data() + e.parent, e.parent_len}; }

  std::vector<Entry> rows;

 private:
  std::pair<size_t, size_t> keep(std::string_view v) {
    size_t at = text_.size();
    text_.append(v);
    return {at, v.size()};
  }
  std::string text_;
};

void append_number(std::string& out, int64_t n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars has room and
  // its error code needs no look.
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

}  // namespace

json list_folders(Services& s, const FileSpace& sp) {
  json items = json::array();
  FolderEntries folders(s, sp);
  for (const auto& f : folders.rows)
    items.push_back({{"id", folders.id(f)},
                     {"parent_id", f.has_parent ? json(folders.parent_id(f)) : json(nullptr)},
                     {"name", folders.name(f)},
                     {"document_count", f.direct},
                     {"total_document_count", f.total}});
  return items;
}

// Writes the same folder entries as list_folders, wrapped in an object under "items", straight
// into a string without building json values. A field added to one has to be added to the other.
std::string folder_list_json(Services& s, const FileSpace& sp) {
  FolderEntries folders(s, sp);
  std::string out;
  out.reserve(64 + folders.rows.size() * 120);
  out += "{\"items\":[";
  for (size_t i = 0; i < folders.rows.size(); ++i) {
    const auto& f = folders.rows[i];
    out += i ? ",{\"id\":" : "{\"id\":";
    append_json_string(out, folders.id(f));
    out += ",\"parent_id\":";
    if (f.has_parent) append_json_string(out, folders.parent_id(f));
    else out += "null";
    out += ",\"name\":";
    append_json_string(out, folders.name(f));
    out += ",\"document_count\":";
    append_number(out, f.direct);
    out += ",\"total_document_count\":";
    append_number(out, f.total);
    out += '}';
  }
  out += "]}";
  return out;
}

// Without a folder this lists the files at the root only, since `IS ?` then matches a null
// folder_id; files in subfolders are not included either way.
std::vector<json> list_files(Services& s, const FileSpace& sp, const std::optional<std::string>& folder_id) {
  return s.db.query(sql(sp, "SELECT id, folder_id, filename, size_bytes, status, error, skip_reason, mime, created_at "
                            "FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id IS ? "
                            "ORDER BY filename COLLATE NOCASE"), {sp.owner_id, folder_id});
}

// Input is validated before the transaction opens; what depends on stored rows, the parent's
// existence and the name clash, is checked inside it, next to the insert. A new folder is known to
// be empty, so its counts are given as 0 without a query.
json create_folder(Services& s, const FileSpace& sp, const json& name_value, const json& parent_value) {
  std::string name = folder_name(name_value);
  auto parent = parent_of(parent_value, "parent_id");
  return s.db.transaction([&] {
    if (parent) require_folder(s, sp, *parent);
    refuse_folder_clash(s, sp, parent, name);
    std::string id = new_id(sp.kind == FileSpace::Kind::KnowledgeBase ? "kbf" : "pfo");
    s.db.exec(sql(sp, "INSERT INTO {folders} (id, {owner}, parent_id, name) VALUES (?, ?, ?, ?)"), {id, sp.owner_id, parent, name});
    return json{{"id", id}, {"parent_id", nullable(parent)}, {"name", name}, {"document_count", 0}, {"total_document_count", 0}};
  });
}

void rename_folder(Services& s, const FileSpace& sp, const std::string& folder_id, const json& name_value) {
  std::string name = folder_name(name_value);
  s.db.transaction([&] {
    json folder = require_folder(s, sp, folder_id);
    refuse_folder_clash(s, sp, opt(folder["parent_id"]), name, folder_id);
    s.db.exec(sql(sp, "UPDATE {folders} SET name = ? WHERE id = ?"), {name, folder_id});
  });
}

// Cascade deletes the folder with everything below it; reparent moves its direct children and
// files up one level and deletes only the folder itself. Both answer with counts, under different
// keys.
json delete_folder(Services& s, const FileSpace& sp, const std::string& folder_id, const std::string& mode) {
  if (mode != "cascade" && mode != "reparent")
    throw HttpError::validation("mode", "Input should be 'cascade' or 'reparent'", mode);
  return s.db.transaction([&] {
    json folder = require_folder(s, sp, folder_id);
    auto parent = opt(folder["parent_id"]);
    if (mode == "cascade") {
      auto doomed = subtree(folder_rows(s, sp), folder_id);
      int64_t files = 0;
      for (const auto& id : doomed)
        files += s.db.exec(sql(sp, "DELETE FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id = ?"),
                           {sp.owner_id, id});
      // Children first, so no folder is left pointing at a deleted parent at any step.
      std::vector<std::string> order(doomed.begin(), doomed.end());
      // The ids come in set order, not by depth, so all parent links are cleared first; after that
      // the rows can be deleted in any order.
      for (const auto& id : order) s.db.exec(sql(sp, "UPDATE {folders} SET parent_id = NULL WHERE id = ?"), {id});
      for (const auto& id : order) s.db.exec(sql(sp, "DELETE FROM {folders} WHERE id = ?"), {id});
      return json{{"deleted_folders", static_cast<int64_t>(doomed.size())}, {"deleted_documents", files}};
    }
    auto children = s.db.query(sql(sp, "SELECT id, name FROM {folders} WHERE parent_id = ?"), {folder_id});
    auto files = s.db.query(sql(sp, "SELECT id, filename FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id = ?"),
                            {sp.owner_id, folder_id});
    // All names are checked before the first row moves. The folder being deleted is left out of
    // the check, so "Docs/Docs" works: the inner folder takes the place of the outer one.
    for (const auto& c : children) refuse_folder_clash(s, sp, parent, c["name"], folder_id);
    for (const auto& f : files) refuse_file_clash(s, sp, parent, f["filename"]);
    s.db.exec(sql(sp, "UPDATE {folders} SET parent_id = ? WHERE parent_id = ?"), {parent, folder_id});
    s.db.exec(sql(sp, "UPDATE stored_files SET folder_id = ? WHERE source = {source} AND {owner} = ? AND folder_id = ?"),
              {parent, sp.owner_id, folder_id});
    s.db.exec(sql(sp, "DELETE FROM {folders} WHERE id = ?"), {folder_id});
    return json{{"moved_folders", static_cast<int64_t>(children.size())}, {"moved_documents", static_cast<int64_t>(files.size())}};
  });
}

// Moves folders first, then files, in one transaction. A null list counts as empty, and a null or
// empty target means the root.
void move_items(Services& s, const FileSpace& sp, const json& folder_ids, const json& file_ids, const json& target_value) {
  auto ids = [](const json& list, const char* field) {
    if (list.is_null()) return std::vector<std::string>{};
    if (!list.is_array()) throw HttpError::validation(field, "Input should be a valid list");
    std::vector<std::string> out;
    for (const auto& v : list) {
      if (!v.is_string()) throw HttpError::validation(field, "Input should be a list of strings");
      out.push_back(v);
    }
    return out;
  };
  auto folders = ids(folder_ids, "folder_ids");
  auto files = ids(file_ids, "document_ids");
  auto target = parent_of(target_value, "target_folder_id");
  s.db.transaction([&] {
    if (target) require_folder(s, sp, *target);
    for (const auto& id : folders) {
      json folder = require_folder(s, sp, id);
      // The tree is read again for each folder, because earlier moves in this loop may have
      // changed it. subtree includes the folder itself, so with b inside a, moving a to either a
      // or b is refused.
      if (target && subtree(folder_rows(s, sp), id).count(*target))
        throw HttpError(422, "A folder cannot move into itself or into a folder inside it");
      if (opt(folder["parent_id"]) == target) continue;
      // Sees the moves already made in this call, so two folders of the same name from different
      // parents cannot both land in the target.
      refuse_folder_clash(s, sp, target, folder["name"], id);
      s.db.exec(sql(sp, "UPDATE {folders} SET parent_id = ? WHERE id = ?"), {target, id});
    }
    for (const auto& id : files) {
      auto file = s.db.one(sql(sp, "SELECT id, filename, folder_id FROM stored_files WHERE id = ? AND source = {source} AND {owner} = ?"),
                           {id, sp.owner_id});
      if (!file) throw HttpError(404, "Document not found");
      if (opt((*file)["folder_id"]) == target) continue;
      refuse_file_clash(s, sp, target, (*file)["filename"], id);
      s.db.exec("UPDATE stored_files SET folder_id = ? WHERE id = ?", {target, id});
    }
  });
}

void delete_file(Services& s, const FileSpace& sp, const std::string& file_id) {
  int n = s.db.exec(sql(sp, "DELETE FROM stored_files WHERE id = ? AND source = {source} AND {owner} = ?"), {file_id, sp.owner_id});
  if (n == 0) throw HttpError(404, "Document not found");
}

int64_t remove_empty_folders(Services& s, const FileSpace& sp, const std::set<std::string>& paths) {
  if (paths.empty()) return 0;
  return s.db.transaction([&] {
    std::vector<std::pair<size_t, std::string>> found;  // depth, id
    for (const auto& path : paths) {
      // Walked down by name from the root, as an upload places its files.
      auto names = split_upload_path(path);
      if (!names || names->empty()) continue;
      std::optional<std::string> at;
      for (const auto& name : *names)
        if (!(at = child_folder(s, sp, at, name))) break;
      if (at) found.emplace_back(names->size(), *at);
    }
    // Deepest first, so a parent is looked at after its children are gone: for "a" and "a/b",
    // removing an empty b can leave a empty, and it goes too.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int64_t removed = 0;
    for (const auto& [depth, id] : found) {
      if (s.db.one(sql(sp, "SELECT id FROM {folders} WHERE parent_id = ? LIMIT 1"), {id}) ||
          s.db.one(sql(sp, "SELECT id FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id = ? LIMIT 1"),
                   {sp.owner_id, id}))
        continue;
      // Adds the number of rows deleted, so a folder reached by two spellings of its path, "a" and
      // "A", is counted once.
      removed += s.db.exec(sql(sp, "DELETE FROM {folders} WHERE id = ?"), {id});
    }
    return removed;
  });
}

json upload_files(Services& s, const FileSpace& sp, const Ctx& c, const std::optional<std::string>& uploader_id) {
  auto files = c.files("files[]");
  auto paths = c.form_values("paths[]");
  auto roots = c.form_values("root_folder_id");
  if (files.empty()) throw HttpError::validation("files[]", "At least one file is needed");
  // Paths pair with files by position, so a different count would put files in wrong places.
  if (!paths.empty() && paths.size() != files.size())
    throw HttpError::validation("paths[]", "One path is needed for each file (" + std::to_string(files.size()) + " files, " +
                                               std::to_string(paths.size()) + " paths)");
  std::optional<std::string> root;
  if (!roots.empty() && !roots.front().empty()) root = roots.front();
  std::vector<IncomingFile> incoming;
  incoming.reserve(files.size());
  // Falls back to the plain file name for a file without a path. The content is moved out of
  // `files`, which must not be read for it afterwards.
  for (size_t i = 0; i < files.size(); ++i)
    incoming.push_back({paths.empty() || paths[i].empty() ? files[i].filename : paths[i], std::move(files[i].content)});
  return store_files(s, sp, incoming, root, uploader_id);
}

json store_files(Services& s, const FileSpace& sp, const std::vector<IncomingFile>& files, const std::optional<std::string>& root,
                 const std::optional<std::string>& uploader_id) {
  const IngestLimits& limits = s.cfg.ingest;

  return s.db.transaction([&] {
    if (root) require_folder(s, sp, *root);
    // Remembers the folders met in this call, found or created, so each is looked up once. The
    // lower-case key puts "Docs/a.txt" and "docs/b.txt" in one folder, which, if new, keeps the
    // spelling that came first.
    std::map<std::pair<std::string, std::string>, std::string> made;  // (parent, lower-case name) -> folder id
    // Walks the names down from `parent`, creating folders that do not exist, and returns the
    // innermost id; with no names it returns `parent` unchanged.
    auto folder_for = [&](std::optional<std::string> parent, const std::vector<std::string>& names) {
      for (const auto& name : names) {
        auto key = std::make_pair(parent.value_or(""), lower_ascii(name));
        if (auto it = made.find(key); it != made.end()) {
          parent = it->second;
          continue;
        }
        auto found = child_folder(s, sp, parent, name);
        std::string id = found ? *found : new_id(sp.kind == FileSpace::Kind::KnowledgeBase ? "kbf" : "pfo");
        if (!found)
          s.db.exec(sql(sp, "INSERT INTO {folders} (id, {owner}, parent_id, name) VALUES (?, ?, ?, ?)"), {id, sp.owner_id, parent, name});
        made[key] = id;
        parent = id;
      }
      return parent;
    };

    json items = json::array();
    int64_t created = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      const IncomingFile& f = files[i];
      const std::string& rel = f.path;
      auto segments = split_upload_path(rel);
      // A bad path or a refused file is reported as a skipped item, and the rest of the batch goes
      // on.
      if (!segments || segments->empty()) {
        items.push_back({{"filename", rel}, {"id", nullptr}, {"status", "skipped"},
                         {"skip_reason", "the path names no place in the tree"}});
        continue;
      }
      std::string shown;
      for (const auto& seg : *segments) shown += (shown.empty() ? "" : "/") + seg;
      // Must come before folder_for, or a refused file could leave empty folders behind.
      if (auto reason = refusal_reason(limits, *segments, static_cast<int64_t>(f.content.size()))) {
        items.push_back({{"filename", shown}, {"id", nullptr}, {"status", "skipped"}, {"skip_reason", *reason}});
        continue;
      }
      std::string name = segments->back();
      auto folder = folder_for(root, std::vector<std::string>(segments->begin(), segments->end() - 1));
      std::string mime = mime_for_filename(name);
      auto existing = s.db.one(sql(sp, "SELECT id FROM stored_files WHERE source = {source} AND {owner} = ? AND folder_id IS ? "
                                       "AND filename = ? COLLATE NOCASE"), {sp.owner_id, folder, name});
      std::string id;
      if (existing) {
        // Uploading a file again replaces its content and indexes it anew; links to it keep working.
        id = (*existing)["id"];
        s.db.exec("UPDATE stored_files SET filename = ?, mime = ?, size_bytes = ?, status = 'queued', error = NULL, "
                  "skip_reason = NULL, path = ?, created_at = ? WHERE id = ?",
                  {name, mime, static_cast<int64_t>(f.content.size()), shown, s.now_iso(), id});
        // Old passages go at once, so search does not return text of the replaced content while
        // the file waits in the queue.
        s.db.exec("DELETE FROM chunks WHERE file_id = ?", {id});
      } else {
        id = new_id(sp.kind == FileSpace::Kind::KnowledgeBase ? "doc" : "pf");
        // owner_id takes the uploader, which may be absent, while the {owner} column takes the
        // knowledge base or project.
        s.db.exec(sql(sp, "INSERT INTO stored_files (id, source, owner_id, {owner}, folder_id, filename, mime, size_bytes, status, "
                          "path, created_at) VALUES (?, {source}, ?, ?, ?, ?, ?, ?, 'queued', ?, ?)"),
                  {id, uploader_id, sp.owner_id, folder, name, mime, static_cast<int64_t>(f.content.size()), shown,
                   s.now_iso()});
      }
      put_file_bytes(s.db, id, f.content);
      // Counts replaced files as well as new ones; `replaced` in the item tells them apart.
      ++created;
      items.push_back({{"filename", shown}, {"id", id}, {"folder_id", nullable(folder)}, {"status", "queued"}, {"skip_reason", nullptr},
                       {"size_bytes", f.content.size()}, {"replaced", existing.has_value()}});
    }
    return json{{"created", created}, {"items", items}};
  });
}

}  // namespace vesk
