// Serving cost of the embedded interface: per asset, the time to look it up, decompress it and
// build the answer, as the web view's requests pay it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <vector>

#include "assets.h"

int main() {
  using clock = std::chrono::steady_clock;
  brivan::AssetTable table(std::span<const brivan::AssetRecord>(brivan::kAssets, brivan::kAssetCount));
  size_t total_raw = 0, total_packed = 0;
  std::printf("%-48s %10s %10s %10s\n", "asset", "stored", "served", "ms/request");
  for (size_t i = 0; i < brivan::kAssetCount; ++i) {
    const auto& r = brivan::kAssets[i];
    std::vector<double> runs;
    size_t raw = 0;
    for (int n = 0; n < 15; ++n) {
      const auto t0 = clock::now();
      const auto answer = brivan::serve_asset(table, r.path, "default-src 'self'");
      runs.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
      raw = answer.body.size();
    }
    std::sort(runs.begin(), runs.end());
    total_raw += raw;
    total_packed += r.size;
    std::printf("%-48s %10zu %10zu %10.3f\n", r.path, r.size, raw, runs[runs.size() / 2]);
  }
  std::printf("%zu assets: %zu bytes stored, %zu bytes served (%.1f%%)\n", brivan::kAssetCount, total_packed, total_raw,
              100.0 * total_packed / std::max<size_t>(total_raw, 1));
}
