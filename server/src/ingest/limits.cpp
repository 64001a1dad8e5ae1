/*
 * Decides which files may be indexed and explains refusals in words. An upload path is split into
 * segments, and refusal_reason tests those against the limits: depth, folders, file name,
 * extension, then size. Names are compared in lower case throughout, using ASCII rules under the
 * default C locale.
 */
#include "ingest/limits.h"

#include <algorithm>
#include <cstdio>

namespace vesk {

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string format_bytes(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int unit = -1;
  // Starts at 1024 or more, so unit is at least 0 afterwards. 1536 prints as "1.5 KB" and 10485760
  // as "10 MB"; beyond TB the number just grows.
  while (v >= 1024 && unit < 3) {
    v /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, units[unit]);
  return buf;
}

json limits_json(const IngestLimits& l) {
  return {{"skip_dirs", l.skip_dirs},
          {"skip_globs", l.skip_globs},
          {"binary_extensions", l.binary_extensions},
          {"max_file_bytes", l.max_file_bytes},
          {"max_depth", l.max_depth}};
}

bool glob_match(const std::string& glob, const std::string& name) {
  // Greedy matching with one backtrack point for the last star: linear in practice, never exponential.
  std::string g = lower_ascii(glob), n = lower_ascii(name);
  // `star` is the last star seen and `resume` the place in the name where the text after that star
  // is being tried.
  size_t gi = 0, ni = 0, star = std::string::npos, resume = 0;
  while (ni < n.size()) {
    if (gi < g.size() && g[gi] == '*') {
      star = gi++;
      // The star takes nothing at first and grows by one character on each later mismatch.
      resume = ni;
    } else if (gi < g.size() && n[ni] != '/' && (g[gi] == '?' || g[gi] == n[ni])) {
      ++gi;
      ++ni;
    } else if (star != std::string::npos && n[resume] != '/') {
      // For "*.lock" on "a.b.lock", the try at ".b" fails, the star grows over it, and the try at
      // ".lock" succeeds. A '/' is never matched, so names are passed as single segments.
      gi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (gi < g.size() && g[gi] == '*') ++gi;
  return gi == g.size();
}

std::optional<std::vector<std::string>> split_upload_path(const std::string& path) {
  std::vector<std::string> out;
  std::string seg;
  auto flush = [&]() -> bool {
    // Refuses the whole path, while empty and "." segments are just dropped: "a//./b\c" gives a,
    // b, c. A path of only such segments gives an empty list, not a refusal.
    if (seg == "..") return false;
    if (!seg.empty() && seg != ".") {
      if (seg.size() > 255) return false;
      out.push_back(seg);
    }
    seg.clear();
    return true;
  };
  for (char ch : path) {
    if (ch == '/' || ch == '\\') {
      if (!flush()) return std::nullopt;
    } else if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
      return std::nullopt;
    } else {
      seg += ch;
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

std::optional<std::string> refusal_reason(const IngestLimits& l, const std::vector<std::string>& segments, int64_t size) {
  if (static_cast<int64_t>(segments.size()) > l.max_depth)
    return "nested deeper than " + std::to_string(l.max_depth) + " folders";
  // Covers the folders only, as the last segment is the file name. Writing i + 1 avoids an
  // underflow when the list is empty.
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    std::string folder = lower_ascii(segments[i]);
    bool listed = std::any_of(l.skip_dirs.begin(), l.skip_dirs.end(),
                              [&](const std::string& d) { return lower_ascii(d) == folder; });
    bool globbed = std::any_of(l.skip_globs.begin(), l.skip_globs.end(),
                               [&](const std::string& g) { return glob_match(g, folder); });
    if (listed || globbed) return "inside " + segments[i] + "/, never indexed";
  }
  std::string name = segments.empty() ? "" : lower_ascii(segments.back());
  for (const auto& g : l.skip_globs)
    if (glob_match(g, name)) return "generated or lock file (" + g + ")";
  size_t dot = name.rfind('.');
  // A leading dot starts no extension, so ".env" has none. The dot is kept in `ext`, so listed
  // extensions need theirs: "x.tar.gz" is compared as ".gz".
  if (dot != std::string::npos && dot > 0) {
    std::string ext = name.substr(dot);
    for (const auto& b : l.binary_extensions)
      if (lower_ascii(b) == ext) return "binary file (" + ext + ")";
  }
  // Size comes last, so a name-based reason wins over it. A file of exactly the maximum size
  // passes.
  if (size > l.max_file_bytes) return "larger than " + format_bytes(l.max_file_bytes);
  if (size <= 0) return "empty file";
  return std::nullopt;
}

}  // namespace vesk
