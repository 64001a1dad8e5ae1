/*
 * Confines file paths to a set of root directories and does the reading, listing and writing of
 * files. A caller first passes a path through resolve_for_read or resolve_for_write, then gives
 * the resolved result, not the original text, to read_regular_file, walk_folder or replace_file,
 * which check no roots themselves. Failures come back as std::runtime_error with the system's
 * reason, except in the folder walk, which skips what it cannot read. FsScope holds just its
 * roots, set at construction.
 */
#include "fs_scope.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <stdexcept>

namespace brivan {

namespace {

// Reads errno at the moment of the call, so cleanup such as close, which may change errno, has to
// save and restore it first.
std::string errno_text(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Empty means failure, with errno still set by realpath; resolve_for_write relies on that to tell
// a missing file from other errors.
std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return {};
  return buf;
}

}  // namespace

FsScope::FsScope(std::vector<std::string> roots) {
  for (auto& r : roots) {
    if (r.empty() || r.front() != '/') continue;
    // A root that exists is compared in its resolved form (e.g. /tmp behind a link).
    std::string resolved = real_path(r);
    // A root that does not exist yet is kept as written, so /run/media starts to count once
    // something creates it.
    std::string root = resolved.empty() ? r : resolved;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    roots_.push_back(root);
  }
}

FsScope FsScope::from_environment() {
  return FsScope({g_get_home_dir(), g_get_tmp_dir(), "/media", "/mnt", "/run/media"});
}

void FsScope::check_inside(const std::string& resolved, const std::string& requested) const {
  for (const auto& root : roots_) {
    if (root == "/") return;
    // For root "/mnt", "/mnt/a" passes, "/mntx/a" fails because index 4 is not a slash, and "/mnt"
    // itself fails the length test.
    if (resolved.size() > root.size() + 1 && resolved.compare(0, root.size(), root) == 0 && resolved[root.size()] == '/')
      return;
  }
  throw std::runtime_error("forbidden path: " + requested);
}

std::string FsScope::resolve_for_read(const std::string& path) const {
  if (path.empty() || path.front() != '/') throw std::runtime_error("path must be absolute: " + path);
  std::string resolved = real_path(path);
  if (resolved.empty()) throw std::runtime_error(errno_text("cannot open", path));
  check_inside(resolved, path);
  return resolved;
}

std::string FsScope::resolve_for_write(const std::string& path) const {
  if (path.empty() || path.front() != '/') throw std::runtime_error("path must be absolute: " + path);
  // An existing file (or a link to one) is resolved whole; a new file through its directory.
  std::string resolved = real_path(path);
  if (resolved.empty()) {
    // ENOENT alone leads on to the new-file case; a permission error or a link loop ends here.
    if (errno != ENOENT) throw std::runtime_error(errno_text("cannot open", path));
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    const std::string dir = slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = trimmed.substr(slash + 1);
    // The name is appended after the parent is resolved, so ".." here would go through the root
    // check as plain text.
    if (name.empty() || name == "." || name == "..") throw std::runtime_error("not a file path: " + path);
    // A dangling link would be followed by the write: refuse it.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) throw std::runtime_error("forbidden path: " + path);
    std::string parent = real_path(dir);
    if (parent.empty()) throw std::runtime_error(errno_text("cannot open", dir));
    resolved = (parent == "/" ? "" : parent) + "/" + name;
  } else {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw std::runtime_error("is a directory: " + path);
  }
  check_inside(resolved, path);
  return resolved;
}

std::string read_regular_file(const std::string& path, std::uint64_t max_bytes) {
  // Not blocking on open: a named pipe or a device would otherwise hold the reading thread until
  // someone writes to it (and hang shutdown behind it).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw std::runtime_error(errno_text("cannot open", path));
  // The checks use the open descriptor rather than the path, so they describe the very file that
  // is read, even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    throw std::runtime_error(errno_text("cannot open", path));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error((S_ISDIR(st.st_mode) ? "is a directory: " : "not a regular file: ") + path);
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    throw FileTooLarge(path, max_bytes);
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      throw std::runtime_error(errno_text("cannot read", path));
    }
    if (n == 0) break;
    // A file that grows while it is read is still held to the limit.
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      throw FileTooLarge(path, max_bytes);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

struct Listed {
  std::string name;
  bool is_directory = false;
  std::uint64_t size = 0;
};

// Regular files and directories of one directory, sorted by name; links and special files skipped.
std::vector<Listed> list_directory(const std::string& path) {
  std::vector<Listed> out;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return out;
  const int dfd = ::dirfd(dir);
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) out.push_back({name, true, 0});
    else if (S_ISREG(st.st_mode)) out.push_back({name, false, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting makes a truncated listing of an unchanged folder hold
  // the same first files each time.
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return out;
}

void walk_into(const std::string& dir, const std::string& relative, int depth_left, std::size_t max_files,
               FolderListing& out) {
  for (const auto& e : list_directory(dir)) {
    if (out.truncated) return;
    const std::string path = dir + "/" + e.name;
    const std::string rel = relative + "/" + e.name;
    if (e.is_directory) {
      if (depth_left > 0) walk_into(path, rel, depth_left - 1, max_files, out);
      continue;
    }
    // Truncation is set by the first file beyond the limit, not by reaching it: with a limit of 2,
    // files a and b fill the list and c sets the flag, while a folder of just a and b counts as
    // complete.
    if (out.files.size() == max_files) {
      out.truncated = true;
      return;
    }
    out.files.push_back({path, rel, e.size});
  }
}

}  // namespace

FolderListing walk_folder(const std::string& dir, std::size_t max_files, int max_depth) {
  FolderListing out;
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const auto slash = root.rfind('/');
  // For "/home/u/Docs" the name is "Docs", giving "Docs/sub/b.txt"; dropped_folders cuts off
  // exactly this prefix to put the dropped name in its place.
  const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  walk_into(root, name, max_depth, max_files, out);
  return out;
}

FileTooLarge::FileTooLarge(const std::string& path, std::uint64_t limit)
    : std::runtime_error("file too large: " + path + " is larger than the " + std::to_string(limit >> 20) +
                         " MB limit") {}

void replace_file(const std::string& path, const std::string& bytes, unsigned new_mode, bool sync) {
  mode_t mode = new_mode;
  struct stat st {};
  // Keeps the permission bits and drops the file type: 0100600 becomes 0600.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The temporary file sits beside the target because rename cannot cross file systems; mkostemp
  // writes the real name over the X's, so tmp is then the name to unlink.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(errno_text("cannot write", path));
  auto fail = [&](const char* what) {
    int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    throw std::runtime_error(errno_text(what, path));
  };
  if (::fchmod(fd, mode) != 0) fail("cannot write");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // contents.
  if (sync && ::fsync(fd) != 0) fail("cannot write");
  // On Linux the descriptor is gone even when close fails, so fail, which would close it again,
  // cannot be used here.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(errno_text("cannot write", path));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    throw std::runtime_error(errno_text("cannot write", path));
  }
}

}  // namespace brivan
