#pragma once
// A peer on a loopback port whose answers the fuzz input writes: a model endpoint or a sign-in provider
// the server under test calls. Each answer is chosen by the path asked for (the longest matching prefix).
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace fuzz {

struct Answer {
  int status = 200;
  std::string body, type = "application/json";
};

class ScriptedPeer {
 public:
  // `choose` may look at the request to pick among the scripted answers (a streamed call, say).
  using Chooser = std::function<Answer(const httplib::Request&, const std::map<std::string, Answer>&)>;
  explicit ScriptedPeer(Chooser choose = nullptr) : choose_(std::move(choose)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Answer a = pick(req);
      res.status = a.status;
      res.set_content(a.body, a.type);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) __builtin_trap();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    thread_.detach();
    while (!server_.is_running()) std::this_thread::yield();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void script(std::map<std::string, Answer> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }

 private:
  Answer pick(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    if (choose_) return choose_(req, answers_);
    const Answer* best = nullptr;
    size_t best_len = 0;
    for (const auto& [prefix, a] : answers_)
      if (req.path.rfind(prefix, 0) == 0 && prefix.size() >= best_len) best = &a, best_len = prefix.size();
    return best ? *best : Answer{404, "{}"};
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  Chooser choose_;
};

}  // namespace fuzz
