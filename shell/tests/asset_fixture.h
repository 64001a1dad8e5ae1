/*
 * Compresses test files with Brotli and keeps names and bytes alive beside the records that point
 * at them, so the fixture must outlive any use of its records.
 */
#pragma once
#include <brotli/encode.h>

#include <deque>
#include <string>
#include <vector>

#include "asset_record.h"

// A small asset table compressed the way the build does it.
class AssetFixture {
 public:
  void add(const std::string& path, const std::string& content) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, content.size(), reinterpret_cast<const uint8_t*>(content.data()),
                          &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    paths_.push_back(path);
    data_.push_back(std::move(out));
    records_.push_back({paths_.back().c_str(), reinterpret_cast<const unsigned char*>(data_.back().data()), data_.back().size()});
  }
  const std::vector<brivan::AssetRecord>& records() const { return records_; }

 private:
  // A deque leaves earlier strings in place as it grows; a vector would move them and could leave
  // the records' pointers dangling.
  std::deque<std::string> paths_, data_;
  std::vector<brivan::AssetRecord> records_;
};
