// What the organisation's LDAP directory answers, through a directory sign-in on the server (service
// bind, the user search, the user's own bind, the account made from the entry and its groups) and the
// administrator's connection test. The directory is a fake on a loopback port that answers in real
// LDAP: bind results, search entries with any names, attributes and values, or any bytes at all. Every
// sign-in ends signed in or refused; a server error or a crash is a fault.
//
// Input (read in order): mode (bit 0: the connection test, bit 1: raw bytes for the search answer),
// the two bind results, the entries (name, attributes, values), then the raw search answer.
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live_server.h"

using namespace vesk;

namespace {

// BER, definite lengths.
std::string tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  size_t n = content.size();
  if (n < 128) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (; n > 0; n >>= 8) len.insert(len.begin(), static_cast<char>(n & 0xff));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out + content;
}
std::string integer(int v, unsigned char tag = 0x02) { return tlv(tag, std::string(1, static_cast<char>(v))); }
std::string octets(const std::string& v) { return tlv(0x04, v); }
std::string result(unsigned char op, int code) { return tlv(op, integer(code, 0x0a) + octets("") + octets("")); }
std::string message(const std::string& id, const std::string& op) { return tlv(0x30, id + op); }

struct Entry {
  std::string dn;
  std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
};

struct Script {
  int binds[2] = {0, 0};
  std::vector<Entry> entries;
  int search_code = 0;
  bool raw = false;
  std::string raw_answer;
};

class FakeDirectory {
 public:
  FakeDirectory() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      __builtin_trap();
    port_ = ntohs(addr.sin_port);
    std::thread([this] {
      for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) std::thread([this, c] { serve(c); }).detach();
    }).detach();
  }
  int port() const { return port_; }
  void script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
    binds_seen_ = 0;
  }

 private:
  // One request: its message id (as encoded) and operation tag; false when the client is gone.
  static bool next_request(int c, std::string& id, unsigned char& op) {
    auto read_exact = [c](std::string& out, size_t n) {
      out.resize(n);
      for (size_t got = 0; got < n;) {
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
        ssize_t r = recv(c, out.data() + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
      }
      return true;
    };
    std::string head;
    if (!read_exact(head, 2) || head[0] != 0x30) return false;
    size_t len = static_cast<unsigned char>(head[1]);
    if (len & 0x80) {
      std::string bytes;
      if ((len & 0x7f) > 4 || !read_exact(bytes, len & 0x7f)) return false;
      len = 0;
      for (unsigned char b : bytes) len = len << 8 | b;
    }
    std::string body;
    if (len > (1u << 20) || !read_exact(body, len) || body.size() < 3 || body[0] != 0x02) return false;
    size_t id_len = static_cast<unsigned char>(body[1]);
    if (2 + id_len >= body.size()) return false;
    id = body.substr(0, 2 + id_len);
    op = static_cast<unsigned char>(body[2 + id_len]);
    return true;
  }

  void serve(int c) {
    std::string id;
    unsigned char op = 0;
    while (next_request(c, id, op)) {
      std::string answer;
      bool raw = false;
      {
        std::lock_guard lock(mutex_);
        raw = script_.raw;
        if (op == 0x60) {  // bind
          answer = message(id, result(0x61, script_.binds[std::min(binds_seen_++, 1)]));
        } else if (op == 0x63) {  // search
          if (script_.raw) {
            answer = script_.raw_answer;
          } else {
            for (const auto& e : script_.entries) {
              std::string attrs;
              for (const auto& [type, vals] : e.attributes) {
                std::string set;
                for (const auto& v : vals) set += octets(v);
                attrs += tlv(0x30, octets(type) + tlv(0x31, set));
              }
              answer += message(id, tlv(0x64, octets(e.dn) + tlv(0x30, attrs)));
            }
            answer += message(id, result(0x65, script_.search_code));
          }
        } else if (op == 0x42) {  // unbind
          break;
        } else {  // StartTLS and anything else: not offered here
          answer = message(id, result(static_cast<unsigned char>(op + 1), 2));
        }
      }
      if (send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
      // After bytes of any kind the client is not kept waiting for the rest of an answer.
      if (op == 0x63 && raw) break;
    }
    close(c);
  }

  int fd_ = -1, port_ = 0;
  std::mutex mutex_;
  Script script_;
  int binds_seen_ = 0;
};

struct Setup {
  fuzz::LiveServer server;
  FakeDirectory directory;
  Setup() {
    json settings = {{"sso_ldap_enabled", true},
                     {"sso_ldap_url", "ldap://127.0.0.1:" + std::to_string(directory.port())},
                     {"sso_ldap_bind_dn", "cn=service,dc=corp"},
                     {"sso_ldap_bind_password", "service-pass"},
                     {"sso_ldap_user_base", "ou=people,dc=corp"},
                     {"sso_ldap_user_filter", "(uid={username})"},
                     {"sso_ldap_group_attr", "memberOf"},
                     {"sso_ldap_role_map", {{"admins", "role-admin"}, {"cn=analysts,ou=groups,dc=corp", "role-analyst"}}},
                     {"sso_ldap_auto_provision", true}};
    server.settings(settings);
  }
};

Setup& setup() {
  static Setup* s = new Setup();  // lives for the whole run
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& s = setup();
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegral<uint8_t>();
  static const int kCodes[] = {0, 0, 0, 49, 1, 32, 50, 53};
  Script script;
  script.binds[0] = kCodes[in.ConsumeIntegralInRange(0, 7)];
  script.binds[1] = kCodes[in.ConsumeIntegralInRange(0, 7)];
  script.search_code = kCodes[in.ConsumeIntegralInRange(0, 7)];
  static const char* const kTypes[] = {"displayName", "mail", "memberOf", "cn", "MAIL"};
  for (int e = in.ConsumeIntegralInRange(0, 3); e > 0; --e) {
    Entry entry{in.ConsumeRandomLengthString(64), {}};
    for (int a = in.ConsumeIntegralInRange(0, 4); a > 0; --a) {
      std::string type = in.ConsumeBool() ? kTypes[in.ConsumeIntegralInRange(0, 4)] : in.ConsumeRandomLengthString(16);
      std::vector<std::string> vals;
      for (int v = in.ConsumeIntegralInRange(0, 3); v > 0; --v) vals.push_back(in.ConsumeRandomLengthString(48));
      entry.attributes.emplace_back(type, vals);
    }
    script.entries.push_back(entry);
  }
  std::string username = in.ConsumeRandomLengthString(32);
  script.raw = mode & 2;
  script.raw_answer = in.ConsumeRemainingBytesAsString();
  s.directory.script(script);

  json login = {{"username", username.empty() ? "someone" : username}, {"password", "user-pass"}};
  httplib::Result r = mode & 1 ? s.server.client(s.server.admin_token)->Post("/api/v1/admin/sso/ldap/test", "{}", "application/json")
                               : s.server.client("")->Post("/api/v1/auth/login",
                                                           login.dump(-1, ' ', false, json::error_handler_t::replace),
                                                           "application/json");
  if (!r || r->status == 500) __builtin_trap();  // 503 says the directory cannot be used
  return 0;
}
