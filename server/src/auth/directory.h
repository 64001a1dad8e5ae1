#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Sign-in against the organisation's LDAP directory, with the settings stored on this server.

// The directory cannot be used (no answer, StartTLS refused, the service account refused, a failing
// search). The text is for people and carries no secret.
struct DirectoryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DirectoryPerson {
  std::string dn, display_name, email;
  std::vector<std::string> groups;  // values of the configured group attribute, in the directory's order
};

// LDAP sign-in is switched on and has a server address.
bool directory_enabled(Services& s);

// Finds the one entry the user filter gives for `username` (searching with the service account), then
// binds as that entry with `password`. Nothing when the directory does not know this pair: no entry,
// several entries, a wrong password, or an empty one (an empty simple bind is anonymous, never a proof).
std::optional<DirectoryPerson> directory_authenticate(Services& s, const std::string& username, const std::string& password);

// Connects to the configured directory and binds with the service account, then runs the user filter
// once with "*" for the typed name. Writes nothing. {ok, error?, entries}: failures are answers.
json directory_connection_test(Services& s);

// The configured user filter with "{username}" replaced: by what the person typed, escaped (RFC 4515) so
// that it cannot change the filter, or by "*" for the connection test.
std::string ldap_user_filter(const std::string& pattern, const std::string& typed, bool wildcard);

// The role a group-to-role map gives: the first of the person's groups the map names decides. A group
// matches a map entry by its whole value or, for a distinguished name, by the value of its first part
// ("cn=ad-analysts,ou=groups,…" matches "ad-analysts"), without regard to case.
std::optional<std::string> mapped_role(const json& role_map, const std::vector<std::string>& groups);

}  // namespace vesk
