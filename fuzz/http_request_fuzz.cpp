// Whole requests to the stand-in server, as raw bytes on a real connection: request line, headers,
// multipart and JSON bodies, through the HTTP library's parsers and the routes behind them. The server
// must answer or close, and never crash. "TOKEN" in an input stands for a valid bearer token.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "auth/auth.h"
#include "core/services.h"
#include "http/app.h"

using namespace vesk;

namespace {

struct Server {
  std::unique_ptr<App> app;
  std::thread thread;
  int port = 0;
  std::string token;
  Server() {
    Config cfg;
    cfg.port = 0;
    cfg.db_path = ":memory:";
    cfg.seed_demo = true;
    cfg.stream_delay_ms = 0;
    cfg.threads = 8;
    cfg.max_upload_bytes = 1u << 20;
    app = std::make_unique<App>(cfg);
    port = app->bind();
    if (port <= 0) __builtin_trap();
    thread = std::thread([this] { app->run(); });
    thread.detach();
    while (!app->running()) std::this_thread::yield();
    auto user = app->services().db.one("SELECT id FROM users WHERE username = 'analyst'");
    token = issue_token(app->services(), (*user)["id"]);
  }
};

Server& server() {
  static Server* s = new Server();  // lives for the whole run
  return *s;
}

void round_trip(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) __builtin_trap();  // the server died
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char buf[16384];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Server& s = server();
  std::string request(reinterpret_cast<const char*>(data), size);
  for (size_t at = request.find("TOKEN"); at != std::string::npos; at = request.find("TOKEN", at + s.token.size()))
    request.replace(at, 5, s.token);
  round_trip(s.port, request);
  return 0;
}
