#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Checks a user name and password the way every sign-in does: 401 for a wrong pair (an unknown name costs
// as much time as a wrong password), 423 while the account is locked (the threshold-th failure in a row
// locks it; failures are counted atomically), 403 for a disabled account. Returns the user id.
std::string check_credentials(Services& s, std::string username, const std::string& password);

// The signed-in user behind a bearer token, or nothing when the token is unknown, expired or revoked.
std::optional<User> user_for_token(Services& s, const std::string& token);
// A fresh random token for the user; only its hash is stored.
std::string issue_token(Services& s, const std::string& user_id);
// The user record clients keep: username, display name, role with is_admin, department,
// must_change_password and session.idle_minutes.
json user_record(Services& s, const std::string& user_id);

// The role a new account from the directory or the organisation provider gets when no group maps: the
// first role that is not an administrator role (by name). Such sign-ins never grant administration by default.
std::optional<std::string> default_sign_in_role(Services& s);

}  // namespace vesk
