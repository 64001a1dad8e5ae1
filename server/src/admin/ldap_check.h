#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Binds to the configured directory with the stored bind DN and password (StartTLS when set) and runs
// the user filter once, with "*" for the typed name, under the user search base. Writes nothing.
// Returns {ok, error?, entries}: a failing bind or search is an answer, never a server error.
json test_ldap(Services& s);

// The configured user filter with "{username}" replaced: by what the person typed, escaped so that it
// cannot change the filter, or by "*" for the connection test.
std::string ldap_user_filter(const std::string& pattern, const std::string& typed, bool wildcard);

}  // namespace vesk
