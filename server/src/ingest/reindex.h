#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// A reindex reads every document of a knowledge base through the ingestion pipeline again with the embedding
// model configured when it starts. The ingestion worker carries it out one document at a time between new
// uploads; the base shows "indexing" meanwhile and takes the new model as its own once every document is done.

// The embedding model retrieval runs on now (global settings).
std::string configured_embedding_model(Services& s);
// Whether a base embedded with `base_model` no longer shares a vector space with the configured model.
bool needs_reindex(const std::string& base_model, const std::string& configured);

// Starts a reindex of the base (which must exist): 409 while one is already running, 422 when no embedding
// model is configured. Answers the new progress record.
json start_reindex(Services& s, const std::string& kb_id);
// The progress record of the base's latest reindex: status "running", "done" or "error", total_docs,
// done_docs and, after a failure, error. A base never reindexed answers "done" with no documents.
json reindex_progress(Services& s, const std::string& kb_id);
// Advances the oldest running reindex by one document, or finishes it; false when none is running.
bool reindex_next(Services& s);

}  // namespace vesk
