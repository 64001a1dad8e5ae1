#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Checks an endpoint for real: lists its models (GET /v1/models) and, per model, sends two tiny chat
// requests (one offering a tool, one carrying an image) to learn how it carries tool calls and whether
// it accepts images; then one streamed request measures time to first token and speed. Records health,
// check time, last error and the discovered models on the endpoint. Every call is bounded by the
// configured probe timeout. Returns the probe result record.
json probe_endpoint(Services& s, const std::string& endpoint_id);

// Models of a GET /v1/models answer, one per underlying model: {id, aliases, context_length}. Entries that
// name the same `root` (one model served under several names) become aliases of the first of them.
json discovered_models(const json& answer);

}  // namespace vesk
