#include "harness.h"

#include <arpa/inet.h>
#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "auth/demo_settings.h"

namespace vesk::test {

bool RawAnswer::has_header(const std::string& name, const std::string& part) const {
  std::string lower_head = lower(head), line = "\r\n" + lower(name) + ":";
  auto at = lower_head.find(line);
  if (at == std::string::npos) return false;
  auto end = head.find("\r\n", at + 2);
  return head.substr(at, end - at).find(part) != std::string::npos;
}

std::string RawAnswer::lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

RawAnswer send_raw(int port, const std::string& request, int patience_s) {
  RawAnswer out;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return out;
  }
  timeval tv{patience_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
    raw.append(buf, static_cast<size_t>(n));
    auto end = raw.find("\r\n\r\n");
    // A refusal that keeps the connection open is complete once its declared length arrived.
    if (end != std::string::npos) {
      auto cl = RawAnswer::lower(raw.substr(0, end)).find("content-length: ");
      if (cl != std::string::npos && raw.size() >= end + 4 + std::stoul(raw.substr(cl + 16))) break;
    }
  }
  close(fd);
  auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  out.head = raw.substr(0, end + 2);
  out.body = raw.substr(end + 4);
  return out;
}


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

json ServerTest::probe_and_grant(const std::string& admin_token, const std::string& endpoint_id,
                                 const std::string& role_id) {
  auto r = post("/api/v1/admin/endpoints/" + endpoint_id + "/probe", json::object(), admin_token);
  EXPECT_EQ(r->status, 200) << r->body;
  json result = body(r);
  json roles = body(get("/api/v1/admin/roles", admin_token));  // kept: a range over a temporary's member dangles
  for (json role : roles["items"]) {
    if (role["id"] != role_id) continue;
    for (const auto& m : result.value("models", json::array()))
      if (std::find(role["model_ids"].begin(), role["model_ids"].end(), m["id"]) == role["model_ids"].end())
        role["model_ids"].push_back(m["id"]);
    role.erase("id");
    EXPECT_EQ(patch("/api/v1/admin/roles/" + role_id, role, admin_token)->status, 200);
  }
  return result;
}

}  // namespace vesk::test
