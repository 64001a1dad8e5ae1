/*
 * Reads connector files from a local folder as if it were a share, and chooses between that and
 * SMB. open_source() makes the choice, open_folder_source() checks the share and path and resolves
 * them below the configured root, and the FolderSource it returns lists and reads from there.
 * Failures are thrown as SourceError with the location in UNC form, which crawl() and test() turn
 * into messages.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "connectors/source.h"
#include "core/services.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A local folder crawled like a share. Everything is confined below the configured root: symbolic links
// are not followed, and the share and path cannot climb out of it.
class FolderSource : public ShareSource {
 public:
  FolderSource(fs::path base, ShareAddress where) : base_(std::move(base)), where_(std::move(where)) {}

  // Looks at the top folder only and marks folders with a trailing "/". Sorting comes after the
  // limit, so in a larger folder the entries shown are the first ones the file system returned,
  // not the first by name.
  std::vector<std::string> first_entries(size_t limit) override {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(base_, ec), end; !ec && it != end && out.size() < limit; it.increment(ec)) {
      // A separate error code, so that one entry whose type cannot be read does not end the loop
      // the way `ec` would.
      std::error_code tec;
      bool dir = it->is_directory(tec) && !it->is_symlink(tec);
      out.push_back(it->path().filename().string() + (dir ? "/" : ""));
    }
    if (ec) throw SourceError("Cannot list " + unc_path(where_) + ": " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Stops at `limit`, so a result of exactly that size may be incomplete; crawl() relies on this
  // before it deletes anything.
  std::vector<ShareFile> list_files(size_t limit, int max_depth) override {
    std::vector<ShareFile> out;
    std::error_code ec;
    // A folder that cannot be read fails the listing: skipping it would make its files look deleted.
    fs::recursive_directory_iterator it(base_, ec), end;
    if (ec) throw SourceError("Cannot list " + unc_path(where_) + ": " + ec.message());
    for (; it != end && out.size() < limit; it.increment(ec)) {
      if (ec) throw SourceError("Cannot list " + unc_path(where_) + ": " + ec.message());
      std::error_code fec;
      if (it->is_symlink(fec)) {
        if (it->is_directory(fec)) it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory(fec)) {
        // depth() is 0 for entries directly in the base. With max_depth 3, folders at depth 0 and
        // 1 are entered and those at depth 2 are not, so "a/b/f.txt" is the deepest kind of file
        // listed.
        if (it.depth() + 1 >= max_depth) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(fec)) continue;
      ShareFile f;
      // generic_string() gives forward slashes on every platform, the form the globs and
      // connector_files work with.
      f.rel_path = fs::relative(it->path(), base_, fec).generic_string();
      f.size = static_cast<int64_t>(it->file_size(fec));
      auto t = it->last_write_time(fec);
      f.mtime = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
      out.push_back(f);
    }
    // A failed increment can leave the iterator at the end, which looks like a finished listing;
    // without this check the files not reached would count as gone.
    if (ec) throw SourceError("Cannot list " + unc_path(where_) + ": " + ec.message());
    return out;
  }

  std::string read(const std::string& rel_path, int64_t max_bytes) override {
    fs::path p = base_ / fs::path(rel_path);
    std::error_code ec;
    if (fs::is_symlink(p, ec) || rel_path.find("..") != std::string::npos)
      throw SourceError("Not a file of " + unc_path(where_) + ": " + rel_path);
    // Measured again because the file may have grown since the listing. crawl() counts
    // FileTooLarge as skipped, not as a failed read.
    auto size = fs::file_size(p, ec);
    if (ec) throw SourceError("Cannot read " + unc_path(where_, rel_path) + ": " + ec.message());
    if (static_cast<int64_t>(size) > max_bytes) throw FileTooLarge(rel_path + " is larger than the limit");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw SourceError("Cannot read " + unc_path(where_, rel_path));
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw SourceError("Cannot read " + unc_path(where_, rel_path));
    return data;
  }

 private:
  fs::path base_;
  ShareAddress where_;
};

bool safe_segment(const std::string& seg) { return !seg.empty() && seg != "." && seg != ".."; }

}  // namespace

std::unique_ptr<ShareSource> open_folder_source(const std::string& root, const ShareAddress& where) {
  fs::path base = fs::path(root);
  // The share must be exactly one folder name; an empty one would make the root itself the share.
  if (!safe_segment(where.share) || where.share.find('/') != std::string::npos || where.share.find('\\') != std::string::npos)
    throw SourceError("The share name is not a folder name");
  base /= where.share;
  std::string path = where.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t start = 0;
  // Joined segment by segment, because appending an absolute path to an fs::path would replace the
  // base. Empty segments are dropped: "/docs//2024/" adds "docs" and "2024". start may equal the
  // size after a trailing slash, where substr() still gives an empty string.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string seg = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!seg.empty()) {
      if (!safe_segment(seg)) throw SourceError("The path in the share may not climb out of it");
      base /= seg;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::error_code ec;
  if (!fs::is_directory(base, ec)) throw SourceError("No such folder: " + unc_path(where));
  ShareAddress named = where;
  named.password.clear();  // messages only
  return std::make_unique<FolderSource>(base, named);
}

// Host "nas", share "docs", path "/a/b/" and rel "c.txt" give \\nas\docs\a\b\c.txt. A part that is
// empty or only slashes adds nothing.
std::string unc_path(const ShareAddress& where, const std::string& rel) {
  std::string out = "\\\\" + where.host + "\\" + where.share;
  for (const std::string* part : {&where.path, &rel}) {
    std::string p = *part;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t a = p.find_first_not_of('/'), b = p.find_last_not_of('/');
    if (a == std::string::npos) continue;
    p = p.substr(a, b - a + 1);
    std::replace(p.begin(), p.end(), '/', '\\');
    out += "\\" + p;
  }
  return out;
}

// "local" means the folder source only while a root is configured; otherwise it is an SMB host
// name like others.
std::unique_ptr<ShareSource> open_source(Services& s, const ShareAddress& where) {
  if (where.host == "local" && !s.cfg.connector_folder_root.empty()) return open_folder_source(s.cfg.connector_folder_root, where);
  return open_smb_source(where, 15000);
}

}  // namespace vesk
