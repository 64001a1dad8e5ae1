#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// Who may do what with a project. Seeing one (owner, or a member of the department it is shared with)
// lets a person read it, chat in it and work on its files and instructions; deleting it takes its owner
// or an administrator who sees it, since it takes every member's files with it.
bool may_delete_project(const User& u, const json& row);

// The project a conversation is filed in, when the asker still sees it: a person who has left the
// department keeps the conversation but no longer gets the project's instructions or files in answers.
std::optional<json> project_for_chat(Services& s, const std::string& user_id, const json& conversation);

}  // namespace vesk
