#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"
#include "ingest/space.h"

namespace vesk {

struct Services;

// The full-text query for what a person typed: each word quoted (so no word can act as query syntax), any of
// them may match. Empty when the text holds no word.
std::string fts_query(const std::string& text);

// Passages of the owners' files that match the words of `query`, ranked by BM25, best first: each with
// document_id, filename, path (inside its owner), page (null outside paged formats), score (0..1) and text.
json search_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids, const std::string& query,
                     int top_k);

}  // namespace vesk
