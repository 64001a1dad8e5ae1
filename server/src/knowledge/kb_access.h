#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// The base's row when the user may read it: administrators every base, others the bases open to all
// (no departments) or to their department. 404 otherwise, so bases one may not read do not show they exist.
json require_readable_kb(Services& s, const User& u, const std::string& id);
// The base as lists show it: counts, an "indexing" status while documents are on their way, and whether its
// embedding model still matches `configured_model`.
json kb_record(Services& s, const json& row, const std::string& configured_model);
// Ids of every base the user may read.
std::vector<std::string> readable_kb_ids(Services& s, const User& u);

}  // namespace vesk
