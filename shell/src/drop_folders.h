#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fs_scope.h"

namespace brivan {

// The most files listed for one drop, over all its folders.
inline constexpr std::size_t kMaxDroppedFolderFiles = 20000;

// What a drop of folders holds, for the page: the page may read files but not list directories,
// so the shell lists every dropped folder (inside the readable scope) when the drop happens.
// One element per dropped folder: {"path", "files": [{"path", "relPath", "size"}], "truncated"};
// dropped files, paths outside the scope and paths that no longer exist give no element.
nlohmann::json dropped_folders(const FsScope& scope, const std::vector<std::string>& paths,
                               std::size_t max_files = kMaxDroppedFolderFiles);

}  // namespace brivan
