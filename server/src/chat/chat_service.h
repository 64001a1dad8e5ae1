#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;
class SseEmitter;

// One answer to write: the question it answers and how it was asked.
struct ChatJob {
  std::string user_id;
  std::string role_id;                   // the asker's role: which skills "auto" may pick
  std::string conversation_id;
  std::string question;
  json attachments = json::array();      // attachment references of the question
  std::optional<std::string> skill_id;   // as requested; "auto" lets the model pick
  json model;                            // models row
  std::string origin_base;
  int delay_ms = 0;
  int64_t started_ms = 0;
};

// Runs the demo model for the job, streaming events to `out` when given, and stores the answer
// (also a partial one when the client goes away). Returns the assistant message id.
std::string produce_answer(Services& s, const ChatJob& job, SseEmitter* out);

}  // namespace vesk
