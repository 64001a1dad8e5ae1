#pragma once
#include <string>
#include <vector>

namespace vesk {

constexpr size_t kLargeSampleBytes = 400 * 1024;  // above the preview text limit

// Real files of every previewable kind, made on the fly for the demo data and for generated answers.
std::string make_pdf(const std::string& title, const std::vector<std::vector<std::string>>& pages);
std::string make_png(int width, int height);

struct SampleFile {
  std::string key;       // short name used in seeded ids: markdown, html, fragment, text, code, csv, xlsx, ...
  std::string filename;
  std::string bytes;
};
// One file per preview kind (plus a large one that previews truncated).
std::vector<SampleFile> sample_files();

}  // namespace vesk
