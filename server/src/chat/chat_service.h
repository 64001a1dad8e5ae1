#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"
#include "upstream/openai_client.h"

namespace vesk {

struct Services;
class SseEmitter;

// One answer to write: the question it answers and how it was asked.
struct ChatJob {
  std::string user_id;
  std::string username;                  // the asker's, for the audit entries the answer writes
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

// Answers the job with its model on an endpoint that serves it, streaming events to `out` when given,
// and stores the answer (also a partial one when the client goes away). Returns the assistant message id.
std::string produce_answer(Services& s, const ChatJob& job, SseEmitter* out);

// The scripted demo model answering in this process for `endpoint`, an endpoint that is this server's
// own model interface: what a request to it over HTTP would answer, without the loopback connection and
// the second worker it would hold. Seeding calls it directly, before the endpoint's models are discovered.
std::string produce_scripted_answer(Services& s, const ChatJob& job, SseEmitter* out, const UpstreamTarget& endpoint);

}  // namespace vesk
