// Whole requests to the stand-in server, as raw bytes on a real connection: request line, headers,
// multipart and JSON bodies, through the HTTP library's parsers and the routes behind them. The server
// must answer or close, and never crash. "TOKEN" in an input stands for a valid bearer token of the
// ordinary user, "ADMIN" for one of the administrator (so uploads into knowledge bases, skill imports,
// settings, connectors, retention policies and role maps are reached too).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "live_server.h"

using namespace vesk;

namespace {

fuzz::LiveServer& server() {
  static fuzz::LiveServer* s = new fuzz::LiveServer();  // lives for the whole run
  return *s;
}

void put_tokens(std::string& request, const std::string& word, const std::string& token) {
  for (size_t at = request.find(word); at != std::string::npos; at = request.find(word, at + token.size()))
    request.replace(at, word.size(), token);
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
  fuzz::LiveServer& s = server();
  std::string request(reinterpret_cast<const char*>(data), size);
  put_tokens(request, "ADMIN", s.admin_token);
  put_tokens(request, "TOKEN", s.user_token);
  round_trip(s.port, request);
  return 0;
}
