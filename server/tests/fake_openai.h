#pragma once
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

// An OpenAI-compatible inference server on a loopback port, in-process, for the tests of model endpoints
// (the browser tests use tests/support/fake-openai.mjs, which answers the same way).
// Models: fake-chat (native tools; also served as fake-chat-latest), fake-vision (accepts images),
// fake-prompted (refuses the tools field). A chat whose last user message names an offered tool gets that
// tool call, streamed in two pieces; the turn after the tool result answers "The tool answered: …";
// otherwise "Hello from <model>! You asked: <question>". Usage comes last when asked for.
class FakeOpenAi {
 public:
  struct Options {
    std::string api_key;  // when set, other keys get 401 with the key they sent echoed back
    bool hang = false;    // accept connections but never answer
    std::string engine_metrics;  // when set, served at GET /metrics as an engine's Prometheus text
  };
  explicit FakeOpenAi(Options options);
  FakeOpenAi() : FakeOpenAi(Options{}) {}
  ~FakeOpenAi();
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  // Bodies of the chat requests received, oldest first.
  std::vector<nlohmann::json> chat_requests();
  std::vector<std::string> authorizations();
  void stop();

 private:
  void handle_chat(const httplib::Request& req, httplib::Response& res);
  Options options_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<nlohmann::json> requests_;
  std::vector<std::string> authorizations_;
};

}  // namespace vesk::test
