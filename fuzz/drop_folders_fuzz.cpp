// Folders dropped on the desktop window: any tree of folders, files and links (also out of the
// readable scope, and in loops) and any dropped paths. Every file listed lies in the scope, is a file,
// and the listing keeps to its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "drop_folders.h"
#include "fs_scope.h"
#include "tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  size_t max_files = in.ConsumeIntegralInRange<size_t>(0, 64);
  fuzz::Tree tree;
  tree.grow(in, 24);
  std::vector<std::string> paths;
  for (int i = in.ConsumeIntegralInRange(1, 4); i > 0; --i) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: paths.push_back(tree.dirs()[in.ConsumeIntegralInRange<size_t>(0, tree.dirs().size() - 1)].string()); break;
      case 1: paths.push_back((tree.inside() / in.ConsumeRandomLengthString(32)).string()); break;
      default: paths.push_back(in.ConsumeRandomLengthString(48));
    }
  }
  brivan::FsScope scope({tree.inside().string()});
  nlohmann::json listed = brivan::dropped_folders(scope, paths, max_files);
  size_t total = 0;
  for (const auto& folder : listed) {
    for (const auto& f : folder["files"]) {
      std::string path = f["path"];
      std::error_code ec;
      if (!fuzz::resolves_within(tree.inside(), path) || !std::filesystem::is_regular_file(path, ec)) __builtin_trap();
      ++total;
    }
  }
  if (total > max_files) __builtin_trap();
  return 0;
}
