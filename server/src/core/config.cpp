/*
 * Turns command-line arguments, plus a few environment variables, into the settings the server
 * runs with. The parser walks the arguments once and writes each accepted value straight into the
 * caller's Config, so whatever is not mentioned keeps the default it came with. Small helpers turn
 * raw text into checked numbers, origins and lists, and signal bad input with an empty optional,
 * which the parser turns into an error text. The ingestion defaults built here are the starting
 * point that the list options later replace as a whole. The database path is settled last, once
 * the arguments have had their chance to name one.
 */
#include "core/config.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace vesk {

std::string default_db_path() {
  namespace fs = std::filesystem;
  // An XDG_DATA_HOME that is set but empty counts as unset. Without HOME as well, the path starts
  // at ".", so it depends on the directory the process was started in. The path is just composed
  // here; no folder is created.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  fs::path base = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : ".") / ".local" / "share";
  return (base / "vesk-demo" / "vesk-demo.db").string();
}

IngestLimits IngestLimits::defaults() {
  // The size and depth limits are not touched here and keep the initialisers from the struct.
  IngestLimits l;
  // Tool and build folders whose contents are generated or vendored, never worth indexing.
  l.skip_dirs = {"node_modules", ".git", ".svn", ".hg", "__pycache__", ".venv", "venv", ".tox", ".idea", ".vscode",
                 ".next", ".cache", ".terraform", "dist", "build", "bower_components"};
  l.skip_globs = {"*.lock", "package-lock.json", "pnpm-lock.yaml", "npm-shrinkwrap.json", "*.min.js", "*.min.css",
                  "*.map", ".DS_Store", "Thumbs.db", "desktop.ini", "~$*", "*.tmp", "*.swp", "*~"};
  // Entries carry their dot and are in lower case; the parser brings extensions given on the
  // command line to the same form.
  l.binary_extensions = {".exe", ".dll", ".so", ".dylib", ".bin", ".o", ".a", ".lib", ".obj", ".class", ".jar",
                         ".pyc", ".pyo", ".zip", ".gz", ".tgz", ".bz2", ".xz", ".7z", ".rar", ".tar", ".iso",
                         ".dmg", ".img", ".msi", ".deb", ".rpm", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico",
                         ".webp", ".tif", ".tiff", ".heic", ".psd", ".mp3", ".mp4", ".m4a", ".mov", ".avi", ".mkv",
                         ".wav", ".flac", ".ogg", ".webm", ".woff", ".woff2", ".ttf", ".otf", ".eot", ".sqlite",
                         ".db", ".wasm", ".pdb"};
  return l;
}

const char* usage_text() {
  // Kept by hand beside parse_command_line: a new option or a changed default has to be entered in
  // both places.
  return "usage: vesk-demo [--host ADDR] [--port N] [--db PATH|:memory:] [--seed demo] [--web-root DIR]\n"
         "                 [--test-controls] [--lockout-threshold N] [--lockout-seconds N]\n"
         "                 [--token-ttl-seconds N] [--idle-minutes N] [--public-url URL]\n"
         "                 [--allow-origin ORIGIN]...\n"
         "                 [--ingest-skip-dirs A,B] [--ingest-skip-globs A,B] [--ingest-binary-extensions .A,.B]\n"
         "                 [--ingest-max-file-bytes N] [--ingest-max-depth N]\n"
         "                 [--connector-folder-root DIR] [--max-streams N]\n"
         "--max-streams N: answers streamed at the same time (default 256); one more is refused\n"
         "                 with 503 and Retry-After while short requests go on\n"
         "Environment: VESK_DEMO_ADMIN_PASSWORD, VESK_DEMO_USER_PASSWORD (demo accounts),\n"
         "             VESK_STREAM_DELAY_MS (pause between streamed deltas, default 20)\n";
}

namespace {

// "http(s)://host[:port]" with letters lower-cased and no trailing "/"; nothing when it is not one.
std::optional<std::string> normalised_origin(std::string v, bool allow_path) {
  while (!v.empty() && v.back() == '/') v.pop_back();
  std::string lower;
  for (char c : v) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (scheme == 0 || lower.size() == scheme) return std::nullopt;
  size_t slash = v.find('/', scheme);
  if (slash != std::string::npos && !allow_path) return std::nullopt;
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
  // refused along with the control characters.
  for (char c : v)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '\\') return std::nullopt;
  // Scheme and host compare without case; a path (public address only) keeps its case.
  return lower.substr(0, slash) + (slash == std::string::npos ? "" : v.substr(slash));
}

std::optional<long long> to_int(const std::string& s, long long lo, long long hi) {
  // stoll throws when there is no number or it overflows, and both end as nothing. It also stops
  // quietly at the first foreign character, hence the check of `used`: "80x" converts to 80 with
  // used = 2 but a size of 3, and is refused.
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used);
    if (used != s.size() || v < lo || v > hi) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// "a,b,,c" -> {a, b, c}; an empty value gives an empty list (nothing skipped).
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The comparison includes equality because a trailing comma leaves start at text.size(), where
  // substr still gives an empty item rather than throwing.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // For an item of blanks alone, find_first_not_of returns npos and everything is erased; the
    // next line then computes npos + 1, which wraps to 0 and is harmless on the empty string.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Stops at the first error, leaving earlier options already written to `cfg`. A repeated option
// overwrites its former value, except --allow-origin, which adds to the list. --help does not end
// the parsing, so `help` can be true while an error is returned.
std::optional<std::string> parse_command_line(const std::vector<std::string>& args, Config& cfg, bool& help) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the value is not read again as an option. The next
    // argument is taken whatever it looks like, even when it starts with "--". `a` stays bound to
    // the option's name.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // A missing value, a malformed one and one out of range all come back empty, so one message
    // per option covers them.
    auto number = [&](long long lo, long long hi) -> std::optional<long long> {
      auto v = value();
      return v ? to_int(*v, lo, hi) : std::nullopt;
    };
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--host") {
      auto v = value();
      if (!v || v->empty()) return "--host needs an address";
      cfg.host = *v;
    } else if (a == "--port") {
      auto v = number(0, 65535);
      if (!v) return "--port needs a number from 0 to 65535";
      cfg.port = static_cast<int>(*v);
    } else if (a == "--db") {
      auto v = value();
      if (!v || v->empty()) return "--db needs a path or :memory:";
      cfg.db_path = *v;
    } else if (a == "--seed") {
      auto v = value();
      if (!v || *v != "demo") return "--seed takes the value demo";
      cfg.seed_demo = true;
    } else if (a == "--web-root") {
      auto v = value();
      if (!v || v->empty()) return "--web-root needs a directory";
      cfg.web_root = *v;
    } else if (a == "--test-controls") {
      cfg.test_controls = true;
    } else if (a == "--lockout-threshold") {
      auto v = number(1, 1000);
      if (!v) return "--lockout-threshold needs a number from 1 to 1000";
      cfg.lockout_threshold = static_cast<int>(*v);
    } else if (a == "--lockout-seconds") {
      auto v = number(1, 86400 * 30);
      if (!v) return "--lockout-seconds needs a positive number";
      cfg.lockout_seconds = static_cast<int>(*v);
    } else if (a == "--token-ttl-seconds") {
      auto v = number(1, 86400LL * 365);
      if (!v) return "--token-ttl-seconds needs a positive number";
      cfg.token_ttl_seconds = *v;
    } else if (a == "--idle-minutes") {
      auto v = number(0, 24 * 60);
      if (!v) return "--idle-minutes needs a number from 0 to 1440";
      cfg.idle_minutes = static_cast<int>(*v);
    } else if (a == "--public-url") {
      auto v = value();
      auto url = v ? normalised_origin(*v, true) : std::nullopt;
      if (!url) return "--public-url needs an http:// or https:// address";
      cfg.public_url = *url;
    } else if (a == "--allow-origin") {
      auto v = value();
      auto origin = v ? normalised_origin(*v, false) : std::nullopt;
      if (!origin) return "--allow-origin needs an origin such as http://localhost:5173";
      cfg.allowed_origins.push_back(*origin);
    } else if (a == "--ingest-skip-dirs" || a == "--ingest-skip-globs" || a == "--ingest-binary-extensions") {
      auto v = value();
      // Just a missing argument is an error here; an empty one clears the list and so switches
      // that filter off.
      if (!v) return a + " needs a comma-separated list (may be empty)";
      auto items = split_list(*v);
      if (a == "--ingest-skip-dirs") cfg.ingest.skip_dirs = items;
      else if (a == "--ingest-skip-globs") cfg.ingest.skip_globs = items;
      else {
        // Reading ext[0] relies on split_list dropping empty items. "PDF" becomes ".pdf".
        for (auto& ext : items) {
          if (ext[0] != '.') ext.insert(ext.begin(), '.');
          for (char& ch : ext) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        }
        cfg.ingest.binary_extensions = items;
      }
    } else if (a == "--ingest-max-file-bytes") {
      auto v = number(1, 512LL << 20);  // whole files travel in one request and one database row
      if (!v) return "--ingest-max-file-bytes needs a number from 1 to 536870912";
      cfg.ingest.max_file_bytes = *v;
    } else if (a == "--connector-folder-root") {
      auto v = value();
      if (!v || v->empty()) return "--connector-folder-root needs a directory";
      cfg.connector_folder_root = *v;
    } else if (a == "--max-streams") {
      auto v = number(1, 10000);
      if (!v) return "--max-streams needs a number from 1 to 10000";
      cfg.max_streams = static_cast<int>(*v);
    } else if (a == "--ingest-max-depth") {
      auto v = number(1, 256);
      if (!v) return "--ingest-max-depth needs a number from 1 to 256";
      cfg.ingest.max_depth = static_cast<int>(*v);
    } else {
      return "unknown argument: " + a;
    }
  }
  // Checked after the arguments, so a bad value fails even a faultless command line; unset or
  // empty leaves the delay as it was.
  if (const char* d = std::getenv("VESK_STREAM_DELAY_MS"); d && *d) {
    auto v = to_int(d, 0, 10000);
    if (!v) return "VESK_STREAM_DELAY_MS must be a number from 0 to 10000";
    cfg.stream_delay_ms = static_cast<int>(*v);
  }
  if (cfg.db_path.empty()) cfg.db_path = default_db_path();
  return std::nullopt;
}

}  // namespace vesk
