#pragma once
#include <string>
#include <vector>

#include "chat/chat_service.h"
#include "upstream/openai_client.h"

namespace vesk {

// Answers the job with a real model on an OpenAI-compatible endpoint: builds the request from the
// conversation (instructions, history, attachments), streams the answer as chat events, carries out the
// tool calls the model makes and feeds their results back, and stores the answer (also a partial one when
// the client goes away). `candidates` are the endpoints to try, in order (routing's draw). Returns the
// assistant message id.
std::string produce_upstream_answer(Services& s, const ChatJob& job, SseEmitter* out, const std::vector<UpstreamTarget>& candidates);

// The system instructions of a chat: global, department, project, skill and personal instructions.
std::string system_prompt(Services& s, const json& conversation, const std::string& user_id, const json& skill);

}  // namespace vesk
