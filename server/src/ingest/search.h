#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"
#include "ingest/space.h"

namespace vesk {

struct Services;

// The words of what a person typed (at most 32).
std::vector<std::string> query_words(const std::string& text);
// The full-text query for those words: each quoted (so no word can act as query syntax), all of them or any of
// them to match. Empty when there is no word.
std::string fts_query(const std::vector<std::string>& words, bool every_word);

// How many passages in scope holding every word one search ranks at most (the newest that match), so its cost
// has a bound however many passages hold the words; half as many holding some of them fill the rest.
constexpr int kSearchCandidates = 2000;

// Passages of the owners' files that match the words of `query`, ranked by BM25, best first: each with
// document_id, filename, path (inside its owner), page (null outside paged formats), score (0..1) and text.
json search_passages(Services& s, FileSpace::Kind kind, const std::vector<std::string>& owner_ids, const std::string& query,
                     int top_k, int candidates = kSearchCandidates);

}  // namespace vesk
