#pragma once
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/app.h"
#include "core/config.h"
#include "core/services.h"

namespace vesk::test {

using json = nlohmann::json;

struct SseEvent {
  std::string name;
  json data;
};

// Splits an event-stream body into named events (comments and "[DONE]" skipped).
std::vector<SseEvent> parse_sse(const std::string& body);

// The bytes of a file under tests/fixtures ("office/report.docx"); throws when it is missing.
std::string fixture(const std::string& rel);

// An answer read off a raw connection.
struct RawAnswer {
  int status = 0;  // 0: no answer
  std::string head, body;
  bool has_header(const std::string& name, const std::string& part = "") const;
  static std::string lower(std::string s);
  // The first answer in what a connection delivered (status 0 when there is none).
  static RawAnswer parse(const std::string& raw);
  // Whether `raw` holds a whole answer of declared length.
  static bool complete(const std::string& raw);
};

// A connection to 127.0.0.1:`port` whose reads give up after `patience_s` of silence; -1 when refused.
int connect_loopback(int port, int patience_s);

// Sends the bytes as they are on a fresh connection and reads the answer until the server closes it.
// `patience_s` bounds how long an answer may take to start, so a server that waits on the client fails
// the case instead of hanging the suite.
RawAnswer send_raw(int port, const std::string& request, int patience_s = 20);

// A socket bound to 127.0.0.1 (`port` 0: a free port chosen by the system) and, for a stream
// socket, listening. Throws std::runtime_error when the address cannot be had.
struct LoopbackSocket {
  int fd;
  int port;
};
LoopbackSocket bind_loopback(int type = SOCK_STREAM, int port = 0, int backlog = 8);

// A loopback TCP port nothing listens on at the moment of asking.
int free_loopback_port();
// Whether something accepts TCP connections on the loopback port.
bool port_answers(int port);

// Waits for a state, polling; false when it never comes within `limit`.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A throwaway certificate authority and a server certificate it signed for "localhost" and 127.0.0.1,
// made with openssl in a fresh temporary directory that goes with the object.
struct TestCertificates {
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;
  std::filesystem::path dir, ca_file, cert_file, key_file;
  std::string ca_pem;
};

// A real server program (smbd, slapd) the tests talk to: started in a process group of its own (such
// servers signal their whole group when they stop), ready once its loopback port accepts connections,
// and stopped with SIGTERM (SIGKILL after a few seconds) when the object goes.
class ChildServer {
 public:
  // Throws when the program does not start or its port never opens.
  ChildServer(std::vector<std::string> argv, int port);
  ~ChildServer();
  // Kills the program and every process it started (they share its process group) at once, as a server
  // that crashes or loses power goes: nothing of it answers any more when this returns.
  void kill_now();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

 private:
  pid_t pid_ = -1;
};

// A demo server on a free loopback port with a fresh in-memory database, reached over real HTTP.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adjust before the server starts (called from SetUp).
  virtual void configure(Config&) {}

  std::string login(const std::string& user);  // access token of a demo account
  std::string password(const std::string& user) const;
  httplib::Headers auth(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }
  httplib::Result get(const std::string& path, const std::string& token = "");
  httplib::Result post(const std::string& path, const json& body, const std::string& token = "");
  httplib::Result patch(const std::string& path, const json& body, const std::string& token = "");
  httplib::Result del(const std::string& path, const std::string& token = "");
  static json body(const httplib::Result& r) { return json::parse(r->body); }
  std::vector<SseEvent> chat(const json& request, const std::string& token, int* status = nullptr);
  // Probes an endpoint and grants the models it serves to a role (the demo's analyst role by default): roles
  // reach only the models they are granted. Answers the probe's result.
  json probe_and_grant(const std::string& admin_token, const std::string& endpoint_id,
                       const std::string& role_id = "role-analyst");
  void advance(std::chrono::milliseconds by) { app_->services().clock.advance(by); }
  Services& services() { return app_->services(); }

  std::unique_ptr<App> app_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

// A server on a database file of its own, started and stopped as the test says, so what it stored outlives a
// restart; the demo is seeded at the first start only. `worker` runs the ingestion worker.
class FileDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void start(bool worker);
  void stop();
  std::string db_path() const { return (dir_ / "vesk.db").string(); }
  json get(const std::string& path) { return json::parse(client_->Get(path, headers_)->body); }

  std::filesystem::path dir_;
  bool seeded_ = false;
  std::unique_ptr<App> app_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  httplib::Headers headers_;
};

}  // namespace vesk::test
