// What a model endpoint answers, as any bytes: its model list, plain chat answers and streamed answers
// (deltas, tool calls, usage), read by the endpoint check an administrator runs and by a chat that
// streams through the server to the user. Both must end with a result or a reason, never a crash.
//
// Input: first byte (bit 0: a chat, else an endpoint check), then the model list, the plain answer and
// the streamed answer, separated by lines "@@".
#include <cstdint>
#include <string>

#include "live_server.h"
#include "parts.h"
#include "peer.h"
#include "upstream/probe.h"

using namespace vesk;

namespace {

// A model list any chat can use, for the endpoint that chats go to.
const char* kChatModels = R"({"object":"list","data":[{"id":"fuzz-chat","object":"model"}]})";

struct Setup {
  fuzz::LiveServer server;
  fuzz::ScriptedPeer peer{[](const httplib::Request& req, const std::map<std::string, fuzz::Answer>& answers) {
    // The chat endpoint keeps its model list; everything else is scripted.
    bool chat = req.path.rfind("/chat/", 0) == 0;
    std::string kind = req.path.find("/models") != std::string::npos ? "models"
                       : req.body.find("\"stream\":true") != std::string::npos ? "stream"
                                                                               : "plain";
    if (chat && kind == "models") return fuzz::Answer{200, kChatModels};
    auto it = answers.find(kind);
    return it == answers.end() ? fuzz::Answer{404, "{}"} : it->second;
  }};
  std::string probe_id;
  Setup() {
    auto admin = server.client(server.admin_token);
    auto made = [&](const std::string& name, const std::string& prefix) {
      json body = {{"name", name}, {"base_url", peer.origin() + prefix + "/v1"}};
      auto r = admin->Post("/api/v1/admin/endpoints", body.dump(), "application/json");
      if (!r || r->status != 201) __builtin_trap();
      return json::parse(r->body)["id"].get<std::string>();
    };
    probe_id = made("fuzz-probe", "/probe");
    std::string chat_id = made("fuzz-chat", "/chat");
    peer.script({{"plain", {200, R"({"choices":[{"message":{"role":"assistant","content":"ok"}}]})"}},
                 {"stream", {200, "data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n", "text/event-stream"}}});
    auto probed = admin->Post("/api/v1/admin/endpoints/" + chat_id + "/probe", "{}", "application/json");
    if (!probed || probed->status != 200) __builtin_trap();
    // The ordinary user may use the chat endpoint's model.
    json roles = json::parse(admin->Get("/api/v1/admin/roles")->body);
    for (json role : roles["items"]) {
      if (role["id"] != "role-analyst") continue;
      role["model_ids"].push_back("fuzz-chat");
      role.erase("id");
      admin->Patch("/api/v1/admin/roles/role-analyst", role.dump(), "application/json");
    }
  }
};

Setup& setup() {
  static Setup* s = new Setup();  // lives for the whole run
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& s = setup();
  auto parts = fuzz::split_parts(data + 1, size - 1, 3);
  s.peer.script({{"models", {200, parts[0]}}, {"plain", {200, parts[1]}}, {"stream", {200, parts[2], "text/event-stream"}}});
  if (!(data[0] & 1)) {
    json result = probe_endpoint(s.server.services(), s.probe_id);
    if (!result.is_object()) __builtin_trap();
    return 0;
  }
  auto user = s.server.client(s.server.user_token);
  auto conv = user->Post("/api/v1/conversations", "{}", "application/json");
  if (!conv || conv->status != 201) __builtin_trap();  // the server stopped answering
  std::string id = json::parse(conv->body)["id"];
  json ask = {{"conversation_id", id}, {"content", "Use a tool if you like."}, {"model", "fuzz-chat"}};
  httplib::Headers accept = {{"Accept", "text/event-stream"}};
  auto answer = user->Post("/api/v1/chat", accept, ask.dump(), "application/json");
  if (!answer || answer->status == 500) __builtin_trap();
  user->Delete("/api/v1/conversations/" + id);
  return 0;
}
