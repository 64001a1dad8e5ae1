#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BRIVAN_MAX_READ_MB
#define BRIVAN_MAX_READ_MB 100
#endif

namespace brivan {

// File access of the page is confined to a few roots: the home and temporary directories and
// the removable-media mount points. Paths are checked after resolving "..", "." and symbolic
// links, so neither traversal nor a link pointing outside escapes.
class FsScope {
 public:
  explicit FsScope(std::vector<std::string> roots);
  // $HOME, the temporary directory, /media, /mnt and /run/media.
  static FsScope from_environment();

  // The resolved path to read, or throws std::runtime_error with the reason.
  std::string resolve_for_read(const std::string& path) const;
  // The resolved path to create or replace (its parent must exist), or throws.
  std::string resolve_for_write(const std::string& path) const;

  const std::vector<std::string>& roots() const { return roots_; }

 private:
  void check_inside(const std::string& resolved, const std::string& requested) const;
  std::vector<std::string> roots_;
};

// The largest file the page may read through the shell (dropped files become attachments; the
// workspace server refuses larger ones anyway, and each read is held in memory whole).
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{BRIVAN_MAX_READ_MB} << 20;

// Thrown when a file is above the read limit; the text begins "file too large: ".
struct FileTooLarge : std::runtime_error {
  FileTooLarge(const std::string& path, std::uint64_t limit);
};

// Reads a regular file of at most `max_bytes`. Pipes, devices, sockets and directories are
// refused without blocking. Throws std::runtime_error (FileTooLarge for the limit) with the reason.
std::string read_regular_file(const std::string& path, std::uint64_t max_bytes = kMaxReadBytes);
// One regular file found below a dropped folder: its absolute path, its path relative to the
// folder's parent (so it starts with the folder's own name, "Docs/sub/b.txt") and its size.
struct FolderFile {
  std::string path;
  std::string relative;
  std::uint64_t size = 0;
};

struct FolderListing {
  std::vector<FolderFile> files;
  bool truncated = false;  // more than the limit was found; `files` holds the first ones
};

// The regular files below `dir` (an already resolved directory), in name order, depth first.
// Links are never followed, so the walk cannot loop or leave the folder; entries that cannot be
// read are left out. Stops at `max_files` files or `max_depth` levels below `dir`.
FolderListing walk_folder(const std::string& dir, std::size_t max_files, int max_depth = 64);

// Creates or replaces a file through a temporary file and a rename, so a failed write never
// leaves a truncated file behind. An existing file keeps its permissions.
void replace_file(const std::string& path, const std::string& bytes, unsigned new_mode = 0644, bool sync = false);

}  // namespace brivan
