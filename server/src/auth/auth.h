#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// The signed-in user behind a bearer token, or nothing when the token is unknown, expired or revoked.
std::optional<User> user_for_token(Services& s, const std::string& token);
// A fresh random token for the user; only its hash is stored.
std::string issue_token(Services& s, const std::string& user_id);
// The user record clients keep: username, display name, role with is_admin, department,
// must_change_password and session.idle_minutes.
json user_record(Services& s, const std::string& user_id);

}  // namespace vesk
