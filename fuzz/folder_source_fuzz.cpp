// Connector listings of a local folder standing in for a share: any tree of folders, files and links
// (also out of the folder), any share and path an administrator types, and the include and exclude
// globs. Nothing outside the connector's folder may be listed or read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "connectors/connectors.h"
#include "connectors/source.h"
#include "tree.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> include, exclude;
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) include.push_back(in.ConsumeRandomLengthString(32));
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) exclude.push_back(in.ConsumeRandomLengthString(32));
  // The connector root is the tree's "inside"; its folders are the shares.
  fuzz::Tree tree;
  tree.grow(in, 24);
  ShareAddress where;
  where.host = "local";
  const auto& dir = tree.dirs()[in.ConsumeIntegralInRange<size_t>(0, tree.dirs().size() - 1)];
  std::string rel = dir.lexically_relative(tree.inside()).generic_string();
  where.share = in.ConsumeBool() ? rel.substr(0, rel.find('/')) : in.ConsumeRandomLengthString(16);
  where.path = in.ConsumeBool() && rel.find('/') != std::string::npos ? rel.substr(rel.find('/') + 1)
                                                                      : in.ConsumeRandomLengthString(48);
  std::unique_ptr<ShareSource> source;
  try {
    source = open_folder_source(tree.inside().string(), where);
  } catch (const SourceError&) {
    return 0;
  }
  try {
    for (const auto& name : source->first_entries(64))
      if (name.empty()) __builtin_trap();
    for (const auto& f : source->list_files(256, 6)) {
      (void)connectors::picked(include, exclude, f.rel_path);
      std::string bytes;
      try {
        bytes = source->read(f.rel_path, 1 << 16);
      } catch (const SourceError&) {
        continue;
      }
      if (bytes.rfind(fuzz::kInsideMark, 0) != 0) __builtin_trap();  // read from outside the connector's folder
    }
  } catch (const SourceError&) {
  }
  return 0;
}
