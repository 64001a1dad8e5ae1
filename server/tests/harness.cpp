#include "harness.h"

#include "auth/demo_settings.h"

namespace vesk::test {

std::vector<SseEvent> parse_sse(const std::string& body) {
  std::vector<SseEvent> out;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find("\n\n", pos);
    std::string block = body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? body.size() : end + 2;
    std::string name, data;
    size_t lpos = 0;
    while (lpos <= block.size()) {
      size_t nl = block.find('\n', lpos);
      std::string line = block.substr(lpos, nl == std::string::npos ? std::string::npos : nl - lpos);
      if (line.rfind("event: ", 0) == 0) name = line.substr(7);
      else if (line.rfind("data: ", 0) == 0) data += line.substr(6);
      if (nl == std::string::npos) break;
      lpos = nl + 1;
    }
    if (name.empty() || data.empty() || data == "[DONE]") continue;
    out.push_back({name, json::parse(data)});
  }
  return out;
}

void ServerTest::SetUp() {
  Config cfg;
  cfg.port = 0;
  cfg.db_path = ":memory:";
  cfg.seed_demo = true;
  cfg.test_controls = true;
  cfg.stream_delay_ms = 0;
  cfg.threads = 16;
  configure(cfg);
  app_ = std::make_unique<App>(cfg);
  port_ = app_->bind();
  ASSERT_GT(port_, 0);
  thread_ = std::thread([this] { app_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(30, 0);
  for (int i = 0; i < 200 && !client_->Get("/api/v1/health"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ServerTest::TearDown() {
  app_->stop();
  if (thread_.joinable()) thread_.join();
  app_.reset();
}

std::string ServerTest::password(const std::string& user) const {
  auto pw = demo_passwords_from_env();
  return user == "admin" ? pw.admin : pw.user;
}

std::string ServerTest::login(const std::string& user) {
  auto r = post("/api/v1/auth/login", {{"username", user}, {"password", password(user)}});
  EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  return body(r)["access_token"];
}

httplib::Result ServerTest::get(const std::string& path, const std::string& token) {
  return client_->Get(path, token.empty() ? httplib::Headers{} : auth(token));
}

httplib::Result ServerTest::post(const std::string& path, const json& b, const std::string& token) {
  return client_->Post(path, token.empty() ? httplib::Headers{} : auth(token), b.dump(), "application/json");
}

httplib::Result ServerTest::patch(const std::string& path, const json& b, const std::string& token) {
  return client_->Patch(path, token.empty() ? httplib::Headers{} : auth(token), b.dump(), "application/json");
}

httplib::Result ServerTest::del(const std::string& path, const std::string& token) {
  return client_->Delete(path, token.empty() ? httplib::Headers{} : auth(token));
}

std::vector<SseEvent> ServerTest::chat(const json& request, const std::string& token, int* status) {
  auto headers = auth(token);
  headers.emplace("Accept", "text/event-stream");
  auto r = client_->Post("/api/v1/chat", headers, request.dump(), "application/json");
  EXPECT_TRUE(r);
  if (!r) return {};
  if (status) *status = r->status;
  return r->status == 200 ? parse_sse(r->body) : std::vector<SseEvent>{};
}

}  // namespace vesk::test
