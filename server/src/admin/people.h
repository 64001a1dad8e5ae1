#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Accounts, roles and departments as administrators manage them. Every write that could leave the
// server without an active administrator, or take the acting administrator's own access away, is
// refused with 409 and changes nothing.

json list_users(Services& s, const Ctx& c);
json create_user(Services& s, const User& actor, const json& body);
json update_user(Services& s, const User& actor, const std::string& id, const json& body);
void delete_user(Services& s, const User& actor, const std::string& id);
void reset_password(Services& s, const User& actor, const std::string& id, const json& body);
void set_legal_hold(Services& s, const User& actor, const std::string& id, const json& body);
// Removes the person's conversations, files, artifacts, projects and account; their audit entries stay
// under a pseudonym. Refused with 409 while the account is under legal hold.
void erase_user(Services& s, const User& actor, const std::string& id);
// A zip of the person's account, conversations, messages, files and audit entries as JSON, limited to
// the days from `from` to `to` (YYYY-MM-DD, both optional, both included).
std::string export_user(Services& s, const User& actor, const std::string& id, const std::optional<std::string>& from,
                        const std::optional<std::string>& to);

json list_roles(Services& s);
json create_role(Services& s, const User& actor, const json& body);
json update_role(Services& s, const User& actor, const std::string& id, const json& body);
void delete_role(Services& s, const User& actor, const std::string& id);

json list_departments(Services& s);
json create_department(Services& s, const User& actor, const json& body);
json update_department(Services& s, const User& actor, const std::string& id, const json& body);
void delete_department(Services& s, const User& actor, const std::string& id);

}  // namespace vesk
