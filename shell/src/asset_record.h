#pragma once
#include <cstddef>

namespace brivan {

// One file of the built interface, Brotli-compressed at build time.
struct AssetRecord {
  const char* path;  // absolute, beginning with "/"
  const unsigned char* data;
  std::size_t size;
};

// Generated from the interface build (see tools/embed_assets.cpp).
extern const AssetRecord kAssets[];
extern const std::size_t kAssetCount;

}  // namespace brivan
