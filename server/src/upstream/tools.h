#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

// The tools this server can carry out for a real model, with what each needs to know about the chat.
struct ToolContext {
  std::string user_id, conversation_id, message_id, origin_base;
  std::optional<std::string> project_id;
};

struct ToolOutcome {
  std::string status = "done";  // done or error
  std::string summary;          // one line for the person
  json result;                  // the tool call's result record (files, artifact reference, hits)
  std::string for_model;        // what goes back to the model as the tool message
  json sources;                 // passages found (null when the tool searches nothing)
};

// Tool names offered in a chat: those of the chosen skill (every one when no skill is chosen) that this
// server can carry out and that have something to work on.
std::vector<std::string> offered_tools(Services& s, const ToolContext& ctx, const json& skill_tool_names);
// OpenAI "tools" definitions of the named tools.
json tool_definitions(const std::vector<std::string>& names);
ToolOutcome run_tool(Services& s, const ToolContext& ctx, const std::string& name, const json& arguments);

}  // namespace vesk
