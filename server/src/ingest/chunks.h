#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ingest/extract.h"

namespace vesk {

struct Chunk {
  std::optional<int> page;
  std::string text;
};

// Passages of about `target` characters cut at line, then word boundaries; never across pages, never inside
// a UTF-8 sequence. Whitespace runs fold to one space, blank lines to one line break.
std::vector<Chunk> make_chunks(const std::vector<ExtractedPage>& pages, size_t target = 900, size_t max = 1500);

}  // namespace vesk
