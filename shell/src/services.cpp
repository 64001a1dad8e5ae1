/*
 * Answers the page's bridge requests for stores, files, images, paths, application metadata and
 * diagnostics. `call` picks a handler by the command's text, and whatever standard exception a
 * handler throws becomes a failed reply there, so the helpers report bad input by throwing. Stores
 * and images are handed to the page as numeric resource ids drawn from one counter, so an id never
 * names both, and `plugin:resources|close` releases either kind. `mutex_` guards that counter and
 * the maps behind the ids. File commands resolve their path through the scope before touching the
 * disk, while path commands only compute text.
 */
#include "services.h"

#include <glib.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "cert_trust.h"
#include "diag.h"

namespace brivan {

namespace fs = std::filesystem;
using nlohmann::json;

Services::Services(Options options) : opt_(std::move(options)) {}

bool Services::is_store(const std::string& command) { return command.starts_with("plugin:store|"); }

// True means that `call` has an answer, not that the command works: the unsupported ones are
// claimed too, so the page gets a clear 501 for them.
bool Services::handles(const std::string& command) {
  return is_store(command) || command.starts_with("plugin:fs|") || command.starts_with("plugin:image|") ||
         command.starts_with("plugin:path|") || command == "plugin:resources|close" || command == "diag_mode" ||
         command == "diag_report" || command == "trace_mark" || command.starts_with("plugin:app|") || not_supported(command);
}

bool Services::not_supported(const std::string& command) {
  // Granted to the page with their plugins' default sets, but nothing in the interface uses them
  // and the shell has no such facility (no menus, no tray, no file handles, no image decoding).
  return command == "plugin:fs|open" || command == "plugin:fs|write" || command.starts_with("plugin:menu|") ||
         command.starts_with("plugin:tray|") || command == "plugin:image|new" || command == "plugin:image|from_bytes" ||
         command == "plugin:image|from_path" || command == "plugin:app|tauri_version";
}

BridgeReply Services::call(const BridgeRequest& r) {
  try {
    // Must come before the prefix branches: `plugin:fs|open` would otherwise reach `fs_call` and
    // come back as an unknown command with 404 instead of 501.
    if (not_supported(r.command)) return BridgeReply::fail("not supported: " + r.command, 501);
    // With no reader set, a null pointer is passed, which `diag_mode_for` treats as unset and
    // answers with "".
    if (r.command == "diag_mode") return BridgeReply::json(diag_mode_for(opt_.read_diag_env ? opt_.read_diag_env() : nullptr));
    if (r.command == "diag_report") {
      if (r.raw || !r.args.contains("report")) return BridgeReply::fail("missing argument report");
      opt_.write_err(diag_report_line(r.args["report"]));
      return BridgeReply::json(nullptr);
    }
    if (r.command == "trace_mark") {
      // Only the page's own start-up marks; nothing is written unless the trace is on.
      const std::string mark = string_arg(r, "mark");
      // The mark and its time are checked before the trace is looked at, so a bad call fails the
      // same way whether or not tracing is on.
      if (mark != StartupTrace::kScriptEvaluated && mark != StartupTrace::kFirstRender &&
          mark != StartupTrace::kScreenReady && mark != "signed_in")
        return BridgeReply::fail("unknown mark " + mark);
      if (!arg(r, "at").is_number()) return BridgeReply::fail("argument at must be a number");
      if (opt_.trace) opt_.trace->mark_at(mark, arg(r, "at").get<double>(), r.args.value("screen", std::string()));
      return BridgeReply::json(nullptr);
    }
    if (is_store(r.command)) return store_call(r);
    if (r.command.starts_with("plugin:fs|")) return fs_call(r);
    if (r.command.starts_with("plugin:image|")) return image_call(r);
    if (r.command.starts_with("plugin:path|")) return path_call(r);
    if (r.command == "plugin:resources|close") {
      const auto rid = arg(r, "rid").get<std::uint32_t>();
      std::lock_guard lock(mutex_);
      // The id may belong to an image or a store, so both maps are tried; an id found in neither
      // still counts as closed.
      images_.erase(rid);
      if (auto it = stores_.find(rid); it != stores_.end()) {
        // Saving comes first: if it throws, the store stays registered in both maps and the page
        // gets the failure, so it can try again.
        if (it->second.auto_save) it->second.store->save();
        // The file name is read from the entry itself, so this has to run before the entry is
        // erased.
        store_rids_.erase(it->second.store->file().string());
        stores_.erase(it);
      }
      return BridgeReply::json(nullptr);
    }
    if (r.command == "plugin:app|version") return BridgeReply::json(opt_.version);
    if (r.command == "plugin:app|name") return BridgeReply::json(opt_.product_name);
    if (r.command == "plugin:app|identifier") return BridgeReply::json(opt_.identifier);
  } catch (const json::exception& ex) {
    // `json::exception` derives from `std::exception`, so this handler must stay first for wrong
    // argument types to be reported together with the command's name.
    return BridgeReply::fail(std::string("invalid arguments for ") + r.command + ": " + ex.what());
  } catch (const std::exception& ex) {
    return BridgeReply::fail(ex.what());
  }
  // Reached by names that match a claimed prefix but no branch, such as an unlisted `plugin:app|`
  // command.
  return BridgeReply::fail("unknown command " + r.command, 404);
}

// The name must be a single path component: "prefs.json" gives `data_dir`/prefs.json, while "",
// ".", ".." and "a/b" throw.
fs::path Services::store_file(const std::string& name) const {
  // Store files live in the application data directory; no other place is reachable.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw std::runtime_error("invalid store path: " + name);
  // The trusted certificates are the shell's to change, after its own handshake, never the page's.
  if (name == CertTrust::kFileName) throw std::runtime_error("reserved store path: " + name);
  return opt_.data_dir / name;
}

// The reference points into `stores_`, so the caller must hold `mutex_` for as long as it uses the
// entry.
Services::StoreEntry& Services::store_by_rid(const json& rid) {
  auto it = stores_.find(rid.get<std::uint32_t>());
  if (it == stores_.end()) throw std::runtime_error("no store with resource id " + rid.dump());
  return it->second;
}

// `load` and `get_store` find a store by file name and answer with its id; the other operations
// need that id. The lock is held to the end, disk writes included, so store calls run one at a
// time.
BridgeReply Services::store_call(const BridgeRequest& r) {
  std::lock_guard lock(mutex_);
  const std::string op = r.command.substr(std::string("plugin:store|").size());

  if (op == "load" || op == "get_store") {
    const fs::path file = store_file(string_arg(r, "path"));
    // One file has at most one open store. Loading it again returns the same id and ignores the
    // new options, and since holders are not counted, one close ends the store for all of them.
    if (auto it = store_rids_.find(file.string()); it != store_rids_.end()) return BridgeReply::json(it->second);
    // `get_store` only looks: a file that is not open gives null, and nothing is created or
    // loaded.
    if (op == "get_store") return BridgeReply::json(nullptr);
    prepare_data_dir(opt_.data_dir);
    StoreEntry entry{std::make_unique<KvStore>(file), true};
    if (auto o = r.args.find("options"); o != r.args.end() && o->is_object()) {
      // Only a literal `false` turns automatic saving off; `true`, 100 or null leave it on.
      if (auto a = o->find("autoSave"); a != o->end()) entry.auto_save = !(a->is_boolean() && !a->get<bool>());
    }
    // Loading before an id is taken means that a failed load leaves no half-registered store
    // behind.
    entry.store->load();
    const auto rid = next_rid_++;
    stores_.emplace(rid, std::move(entry));
    store_rids_[file.string()] = rid;
    return BridgeReply::json(rid);
  }

  StoreEntry& e = store_by_rid(arg(r, "rid"));
  KvStore& s = *e.store;
  // Set by the operations that altered the data; only then, and with automatic saving on, does the
  // end of this method write the file.
  bool changed = false;
  json result = nullptr;
  if (op == "get") {
    auto [value, exists] = s.get(string_arg(r, "key"));
    // The second element lets the page tell a missing key from a key whose stored value is null.
    result = json::array({json(value), exists});
  } else if (op == "set") {
    s.set(string_arg(r, "key"), KvStore::Json(arg(r, "value")));
    changed = true;
  } else if (op == "has") {
    result = s.has(string_arg(r, "key"));
  } else if (op == "delete") {
    result = s.erase(string_arg(r, "key"));
    // Deleting a key that was not there changes nothing, so it causes no write.
    changed = result.get<bool>();
  } else if (op == "clear" || op == "reset") {
    s.clear();
    changed = true;
  } else if (op == "keys" || op == "values" || op == "entries") {
    result = json::array();
    for (auto it = s.data().begin(); it != s.data().end(); ++it) {
      if (op == "keys") result.push_back(it.key());
      else if (op == "values") result.push_back(json(it.value()));
      else result.push_back(json::array({it.key(), json(it.value())}));
    }
  } else if (op == "length") {
    result = s.data().size();
  } else if (op == "reload") {
    s.load();
  } else if (op == "save") {
    s.save();
  } else {
    return BridgeReply::fail("unknown command " + r.command, 404);
  }
  // Each change reaches the disk before the call completes, in the order the page issued it.
  if (changed && e.auto_save) s.save();
  return BridgeReply::json(result);
}

namespace {

std::string path_from(const std::string& value) {
  if (value.starts_with("file://")) {
    GError* error = nullptr;
    char* p = g_filename_from_uri(value.c_str(), nullptr, &error);
    if (!p) {
      // The message belongs to the error, so it is copied before the error is freed.
      std::string why = error->message;
      g_error_free(error);
      throw std::runtime_error(why);
    }
    std::string out = p;
    g_free(p);
    return out;
  }
  return value;
}

std::string unescape(const std::string& value) {
  // GLib returns null for a malformed escape and for an escaped NUL, which could not be part of a
  // path.
  char* p = g_uri_unescape_string(value.c_str(), nullptr);
  if (!p) throw std::runtime_error("invalid path header");
  std::string out = p;
  g_free(p);
  return out;
}

}  // namespace

BridgeReply Services::fs_call(const BridgeRequest& r) {
  if (r.command == "plugin:fs|read_file") {
    // The URI is decoded before the scope check, and the read uses the resolved path, so what was
    // checked is what is opened.
    const std::string path = opt_.scope.resolve_for_read(path_from(string_arg(r, "path")));
    return BridgeReply::raw(read_regular_file(path));
  }
  if (r.command == "plugin:fs|write_file") {
    // The body carries the bytes, which leaves no room for JSON arguments; that is why the path
    // travels in a header.
    if (!r.raw) throw std::runtime_error("write_file expects the file's bytes as the body");
    auto h = r.headers.find("path");
    if (h == r.headers.end() || h->second.empty()) throw std::runtime_error("missing path header");
    const std::string path = opt_.scope.resolve_for_write(path_from(unescape(h->second)));
    // The application's own files (the session, the trusted certificates) change through their
    // own commands only, never as a file the page writes.
    std::error_code ec;
    // `path` is already resolved, so the data directory must be resolved too, or a link in it
    // would defeat the comparison. The weak form also works while the directory does not exist
    // yet.
    const std::string own = fs::weakly_canonical(opt_.data_dir, ec).string();
    // The added slash keeps siblings apart: with "/d/app" as the directory, "/d/app/x" is refused
    // but "/d/app-old/x" is not.
    if (!own.empty() && (path == own || path.starts_with(own + "/")))
      throw std::runtime_error("forbidden path: the application's own files");
    replace_file(path, r.body);
    return BridgeReply::json(nullptr);
  }
  return BridgeReply::fail("unknown command " + r.command, 404);
}

// The image stays in memory until its id is closed through `plugin:resources|close`.
std::uint32_t Services::add_image(RgbaImage image) {
  std::lock_guard lock(mutex_);
  const auto rid = next_rid_++;
  images_.emplace(rid, std::make_shared<const RgbaImage>(std::move(image)));
  return rid;
}

BridgeReply Services::image_call(const BridgeRequest& r) {
  // The lock covers only the lookup. This shared pointer keeps the pixels alive if the id is
  // closed meanwhile, and copying them does not hold up store calls.
  std::shared_ptr<const RgbaImage> image;
  {
    std::lock_guard lock(mutex_);
    auto it = images_.find(arg(r, "rid").get<std::uint32_t>());
    if (it == images_.end()) throw std::runtime_error("no image with resource id " + arg(r, "rid").dump());
    image = it->second;
  }
  if (r.command == "plugin:image|size") return BridgeReply::json({{"width", image->width}, {"height", image->height}});
  if (r.command == "plugin:image|rgba") return BridgeReply::raw(image->rgba);
  return BridgeReply::fail("unknown command " + r.command, 404);
}

namespace {

// Directories by the numbers the page's path helpers use, and by name.
std::optional<std::string> base_directory(const json& which, const std::string& app_data) {
  static const std::pair<int, const char*> kNames[] = {
      {6, "document"}, {7, "download"}, {8, "picture"}, {10, "video"}, {1, "audio"}, {9, "public"},
      {12, "temp"},    {14, "appData"}, {15, "appLocalData"}, {18, "desktop"}, {21, "home"},
  };
  // Stays empty for an unlisted number or a value of another type, which falls through to no
  // directory, and `path_call` reports that.
  std::string name;
  if (which.is_number_integer()) {
    for (const auto& [n, text] : kNames)
      if (which.get<int>() == n) name = text;
  } else if (which.is_string()) {
    name = which.get<std::string>();
  }
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    // GLib returns null when the user has no such directory configured, and a `std::string` must
    // not be built from null.
    const char* p = g_get_user_special_dir(d);
    return p ? std::optional<std::string>(p) : std::nullopt;
  };
  if (name == "home") return g_get_home_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "appData" || name == "appLocalData") return app_data;
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  return std::nullopt;
}

std::vector<std::string> string_list(const BridgeRequest& r, const char* name) {
  const json& v = arg(r, name);
  if (!v.is_array()) throw std::runtime_error(std::string("argument ") + name + " must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) throw std::runtime_error(std::string("argument ") + name + " must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Works on the text alone, so links are not followed: "/a/b/../c/" gives "/a/c", and "a/.." gives
// ".". The root keeps its only slash.
std::string normal(const std::string& path) {
  if (path.empty()) return ".";
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

}  // namespace

// Results are not checked against the readable roots here; that happens when a path is used in
// `fs_call`.
BridgeReply Services::path_call(const BridgeRequest& r) {
  const std::string op = r.command.substr(std::string("plugin:path|").size());
  if (op == "resolve_directory") {
    auto dir = base_directory(arg(r, "directory"), opt_.data_dir.string());
    if (!dir) return BridgeReply::fail("unknown directory " + arg(r, "directory").dump());
    const std::string rest = r.args.value("path", std::string());
    // Joined as text because `/=` would let an absolute `rest` replace the directory: "/home/u"
    // with "/x" gives "/home/u/x".
    return BridgeReply::json(normal(rest.empty() ? *dir : *dir + "/" + rest));
  }
  if (op == "join" || op == "resolve") {
    fs::path out = op == "resolve" ? fs::current_path() : fs::path();
    for (const auto& part : string_list(r, "paths")) {
      // `/=` with an absolute part discards what came before. `resolve` wants that, so "/a", "/b"
      // gives "/b"; `join` drops the leading slash and gives "/a/b".
      if (op == "join" && !part.empty() && part.front() == '/' && !out.empty()) out /= part.substr(1);
      else out /= part;
    }
    return BridgeReply::json(normal(out.string()));
  }
  const std::string path = string_arg(r, "path");
  if (op == "normalize") return BridgeReply::json(normal(path));
  if (op == "is_absolute") return BridgeReply::json(!path.empty() && path.front() == '/');
  // Normalised first so that a trailing slash does not matter: the base name of "/a/b/" is "b",
  // not empty.
  const fs::path p = fs::path(normal(path));
  if (op == "dirname") {
    if (p == "/" || p == ".") throw std::runtime_error("no parent directory: " + path);
    // A bare name such as "a.txt" has no parent part, so its directory is ".".
    return BridgeReply::json(p.has_parent_path() ? p.parent_path().string() : ".");
  }
  if (op == "basename") {
    std::string base = p.filename().string();
    const std::string ext = r.args.value("ext", std::string());
    // The name must be longer than the suffix, so ".txt" without ".txt" stays whole instead of
    // becoming empty, while "a.txt" gives "a".
    if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.erase(base.size() - ext.size());
    return BridgeReply::json(base);
  }
  if (op == "extname") {
    const std::string ext = p.extension().string();
    // The extension includes its dot: "a.tar.gz" has ".gz" and gives "gz". "a." has only the dot
    // and ".bashrc" has none, so both throw.
    if (ext.size() < 2) throw std::runtime_error("no extension: " + path);
    return BridgeReply::json(ext.substr(1));
  }
  return BridgeReply::fail("unknown command " + r.command, 404);
}

void Services::flush() {
  std::lock_guard lock(mutex_);
  for (auto& [rid, e] : stores_) {
    // The handler sits inside the loop so that one store's failed save does not keep the remaining
    // stores from being written.
    try {
      if (e.auto_save) e.store->save();
    } catch (const std::exception&) {
      // Nothing to report to at shutdown; the last successful save stays intact.
    }
  }
}

}  // namespace brivan
