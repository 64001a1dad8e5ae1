#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http/http_types.h"

namespace vesk {

// The scripted demo model answering one OpenAI chat completion request, as any OpenAI-compatible server
// would: it reads the conversation from the request alone, asks for the tools it wants among those the
// request offers (the caller runs them and sends their results back), and then writes its answer.

// A refusal in OpenAI's shape: {"error": {"message", "type", "code"}} with the HTTP status.
struct CompletionError {
  int status;
  std::string message, type, code;
  json body() const;
};

struct ScriptedCompletion {
  std::string model;
  std::string reasoning;                    // empty: the model does not think aloud
  std::vector<std::string> reasoning_deltas, content_deltas;
  json tool_calls = json::array();          // [{id, type, function: {name, arguments}}], arguments as JSON text
  std::string finish_reason = "stop";       // stop, tool_calls or length
  int prompt_tokens = 0, completion_tokens = 0;
  std::string content() const;
};

// The answer to a chat completion request body, or why it is refused.
std::variant<ScriptedCompletion, CompletionError> scripted_completion(const json& request);

// The model list of GET /models: {object: "list", data: [{id, object, created, owned_by, name, max_model_len}]}.
json scripted_model_list(int64_t created_s);

}  // namespace vesk
