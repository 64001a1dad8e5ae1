#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;
struct RoleGrants;

json conversation_summary(const json& row);
// The conversation with its messages (oldest first) and summary, as JSON text.
std::string conversation_full_text(Services& s, const json& row);
// The conversation row when it belongs to the user; 404 otherwise.
json require_conversation(Services& s, const User& u, const std::string& id);
// Estimated size of the next request against the context window of the conversation's model.
json context_estimate(Services& s, const json& row, const User& u);
int64_t next_seq(Services& s, const std::string& conversation_id);
// The model used for a conversation or request: the one asked for, else the default model of the
// settings, else the first healthy one. With an endpoint configured it is a model the endpoints serve
// (marked `upstream`). An unknown model is refused with 422 when `strict`, else replaced by the default
// (a conversation may remember a model that is no longer served).
// With `grants`, only models the role grants are chosen: asking for another is refused with 403.
json resolve_model(Services& s, const std::optional<std::string>& requested, bool strict = true,
                   const RoleGrants* grants = nullptr);

}  // namespace vesk
