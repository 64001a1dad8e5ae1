#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "http/http_types.h"

namespace vesk {

// The answer of GET /ingest/limits.
json limits_json(const IngestLimits& limits);

// Case-insensitive match of one name against a pattern with * (any run) and ? (one character).
bool glob_match(const std::string& glob, const std::string& name);

// Splits an uploaded relative path ("a\\b/c.txt") into its segments; "." and empty segments drop out.
// Nothing when a segment is "..", holds a control character or is longer than a file name may be:
// such a path cannot name a place in the tree.
std::optional<std::vector<std::string>> split_upload_path(const std::string& path);

// Why the server refuses a file at these path segments with this size, or nothing when it accepts it.
// The same rules, in the same order, as the clients' own filter.
std::optional<std::string> refusal_reason(const IngestLimits& limits, const std::vector<std::string>& segments,
                                          int64_t size);

std::string lower_ascii(std::string s);
std::string format_bytes(int64_t bytes);

}  // namespace vesk
