#pragma once
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// The base's row when the user may read it: administrators every base, others the bases open to all
// (no departments) or to their department. 404 otherwise, so bases one may not read do not show they exist.
json require_readable_kb(Services& s, const User& u, const std::string& id);
// Ids of every base the user may read.
std::vector<std::string> readable_kb_ids(Services& s, const User& u);

}  // namespace vesk
