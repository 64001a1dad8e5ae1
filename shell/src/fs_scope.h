#pragma once
#include <string>
#include <vector>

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

// Reads a whole file; throws std::runtime_error with the reason.
std::string read_whole_file(const std::string& path);
// Creates or replaces a file through a temporary file and a rename, so a failed write never
// leaves a truncated file behind. An existing file keeps its permissions.
void replace_file(const std::string& path, const std::string& bytes, unsigned new_mode = 0644, bool sync = false);

}  // namespace brivan
