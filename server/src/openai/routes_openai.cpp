// This server's own OpenAI-compatible interface: the scripted demo model, reachable by any OpenAI client
// at "/v1" on the server's address. The demo's endpoint points here, so probes, health checks and (with
// the in-process shortcut off) chats reach the scripted model the way they reach any real endpoint.
// Like an on-premise inference server it asks for no key: it holds no one's data and runs no tools
// itself, it only asks its caller to run them.
#include <chrono>
#include <memory>
#include <thread>

#include "core/crypto.h"
#include "core/services.h"
#include "http/fields.h"
#include "http/routes.h"
#include "openai/scripted_completion.h"

namespace vesk {
namespace {

// What a client refused at the stream cap is told to wait, as the chat tells it.
constexpr int kBusyRetryAfterSeconds = 5;

json chunk(const std::string& id, int64_t created, const std::string& model, const json& delta, const json& finish) {
  return {{"id", id}, {"object", "chat.completion.chunk"}, {"created", created}, {"model", model},
          {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
}

json usage_of(const ScriptedCompletion& c) {
  return {{"prompt_tokens", c.prompt_tokens}, {"completion_tokens", c.completion_tokens},
          {"total_tokens", c.prompt_tokens + c.completion_tokens}};
}

json whole_answer(const ScriptedCompletion& c, const std::string& id, int64_t created) {
  json message = {{"role", "assistant"}, {"content", c.tool_calls.empty() ? json(c.content()) : json(nullptr)}};
  if (!c.reasoning.empty()) message["reasoning_content"] = c.reasoning;
  if (!c.tool_calls.empty()) message["tool_calls"] = c.tool_calls;
  return {{"id", id}, {"object", "chat.completion"}, {"created", created}, {"model", c.model},
          {"choices", json::array({{{"index", 0}, {"message", message}, {"finish_reason", c.finish_reason}}})},
          {"usage", usage_of(c)}};
}

// The answer as OpenAI streams it: data lines of chunks, paced like the chat's own stream, then [DONE].
void stream_answer(StreamWriter& w, const ScriptedCompletion& c, const std::string& id, int64_t created, bool with_usage,
                   int delay_ms) {
  auto send = [&](const json& data) {
    return w.write("data: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n");
  };
  auto pause = [&] {
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  };
  if (!send(chunk(id, created, c.model, {{"role", "assistant"}, {"content", ""}}, nullptr))) return;
  for (const auto& d : c.reasoning_deltas) {
    pause();
    if (!send(chunk(id, created, c.model, {{"reasoning_content", d}}, nullptr))) return;
  }
  for (const auto& d : c.content_deltas) {
    pause();
    if (!send(chunk(id, created, c.model, {{"content", d}}, nullptr))) return;
  }
  for (size_t i = 0; i < c.tool_calls.size(); ++i) {
    json call = c.tool_calls[i];
    call["index"] = i;
    if (!send(chunk(id, created, c.model, {{"tool_calls", json::array({call})}}, nullptr))) return;
  }
  if (!send(chunk(id, created, c.model, json::object(), c.finish_reason))) return;
  if (with_usage && !send({{"id", id}, {"object", "chat.completion.chunk"}, {"created", created}, {"model", c.model},
                           {"choices", json::array()}, {"usage", usage_of(c)}}))
    return;
  w.write("data: [DONE]\n\n");
}

}  // namespace

void register_openai_routes(Router& r, Services& s) {
  r.get("/v1/models", Access::Public, [&s](Ctx& c) { c.send(scripted_model_list(s.now() / 1000)); });

  r.post("/v1/chat/completions", Access::Public, [&s](Ctx& c) {
    json request = json_depth_within(c.body) ? json::parse(c.body, nullptr, false) : json();
    if (request.is_discarded()) request = nullptr;
    auto answer = scripted_completion(request);
    if (auto* refused = std::get_if<CompletionError>(&answer)) {
      c.send(refused->body(), refused->status);
      return;
    }
    auto completion = std::get<ScriptedCompletion>(std::move(answer));
    std::string id = "chatcmpl-" + new_id("c");
    int64_t created = s.now() / 1000;
    if (!(request.contains("stream") && request["stream"] == true)) {
      c.send(whole_answer(completion, id, created));
      return;
    }
    // A streamed completion holds a worker for its whole length like a chat answer, so it takes a slot of the
    // same cap, given back once the stream is done with.
    if (s.active_streams.fetch_add(1) >= s.max_streams()) {
      --s.active_streams;
      c.headers.emplace_back("Retry-After", std::to_string(kBusyRetryAfterSeconds));
      c.send(CompletionError{503, "The server is writing too many answers at once; try again in a moment.",
                             "server_error", "too_many_streams"}.body(),
             503);
      return;
    }
    std::shared_ptr<void> slot(nullptr, [&s](void*) { --s.active_streams; });
    const json options = request.value("stream_options", json::object());
    bool with_usage = options.is_object() && options.contains("include_usage") && options["include_usage"] == true;
    c.content_type = "text/event-stream";
    c.stream = [completion = std::move(completion), id, created, with_usage, delay = s.cfg.stream_delay_ms, slot](StreamWriter& w) {
      stream_answer(w, completion, id, created, with_usage, delay);
    };
  });
}

}  // namespace vesk
