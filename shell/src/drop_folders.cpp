#include "drop_folders.h"

#include <sys/stat.h>

#include <stdexcept>

namespace brivan {

nlohmann::json dropped_folders(const FsScope& scope, const std::vector<std::string>& paths, std::size_t max_files) {
  nlohmann::json out = nlohmann::json::array();
  std::size_t left = max_files;
  for (const auto& requested : paths) {
    std::string dir;
    try {
      dir = scope.resolve_for_read(requested);
    } catch (const std::runtime_error&) {
      continue;  // the page's own read of this path reports it
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    FolderListing listing = walk_folder(dir, left);
    // Relative paths start with the name the person dropped, even when it was a link to a folder.
    std::string dropped_name = requested;
    while (dropped_name.size() > 1 && dropped_name.back() == '/') dropped_name.pop_back();
    dropped_name = dropped_name.substr(dropped_name.rfind('/') + 1);
    const std::string resolved_name = dir.substr(dir.rfind('/') + 1);
    nlohmann::json files = nlohmann::json::array();
    for (auto& f : listing.files) {
      std::string rel = dropped_name + f.relative.substr(resolved_name.size());
      files.push_back({{"path", std::move(f.path)}, {"relPath", std::move(rel)}, {"size", f.size}});
    }
    left -= listing.files.size();
    out.push_back({{"path", requested}, {"files", std::move(files)}, {"truncated", listing.truncated}});
  }
  return out;
}

}  // namespace brivan
