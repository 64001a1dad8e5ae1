// How requests are framed on the wire: bodies past the limit are cut off while they are read, however
// they are sent; a request without a body is answered at once; and a port in use stays its server's.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>

#include "harness.h"

namespace vesk::test {
namespace {

constexpr size_t kMiB = 1u << 20;

// Everything the server sends until it closes the connection (or stays silent for `patience_s`).
std::string read_until_closed(int fd) {
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
  return raw;
}

// Sends `head`, then the body piece by piece from another thread for as long as the server takes it,
// while this thread waits for the answer: a server that reads the whole body first answers only after it.
RawAnswer send_streaming(int port, const std::string& head, const std::function<std::string()>& next_piece) {
  int fd = connect_loopback(port, 20);
  if (fd < 0) return {};
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    std::string piece = head;
    while (!piece.empty() && !answered) {
      for (size_t sent = 0; sent < piece.size();) {
        ssize_t n = send(fd, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
      piece = next_piece();
    }
  });
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
    raw.append(buf, static_cast<size_t>(n));
    if (RawAnswer::complete(raw)) break;
  }
  answered = true;
  shutdown(fd, SHUT_RDWR);  // ends a send still blocked on a server that stopped reading
  sender.join();
  close(fd);
  return RawAnswer::parse(raw);
}

// The largest resident size of this process seen while `work` runs, above what it was before.
size_t peak_growth(const std::function<void()>& work) {
  auto resident = [] {
    size_t pages = 0, rss = 0;
    std::ifstream("/proc/self/statm") >> pages >> rss;
    return rss * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  };
  size_t before = resident(), peak = before;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, resident());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak - before;
}

class HttpFraming : public ServerTest {
 protected:
  void configure(Config& cfg) override {
    // A small limit (2 MiB for a request) keeps the bodies that overrun it small.
    cfg.max_upload_bytes = kMiB;
    cfg.ingest.max_file_bytes = kMiB;
  }
  void TearDown() override {
    auto health = client_->Get("/api/v1/health");
    EXPECT_TRUE(health && health->status == 200) << "the server no longer answers";
    ServerTest::TearDown();
  }
  int64_t attachments() {
    return (*services().db.one("SELECT COUNT(*) AS n FROM stored_files WHERE source = 'attachments'"))["n"];
  }
};

TEST_F(HttpFraming, BodiesPastTheLimitAreCutOffWhateverTheirFraming) {
  std::string token = login("analyst");
  const std::string boundary = "b0undary";
  // A small file first, then one that runs far past the limit: a server that reads all of it keeps the first.
  const std::string form_start = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"small.txt\"\r\n"
                                 "Content-Type: text/plain\r\n\r\nsmall\r\n--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n";
  const std::string form_end = "\r\n--" + boundary + "--\r\n";
  struct Case {
    const char* what;
    std::string path, content_type, start, end;
    bool chunked;
    size_t filler;  // bytes between start and end
    int status;
  };
  const std::vector<Case> cases = {
      {"chunked sign-in, signed out", "/api/v1/auth/login", "application/json", "{\"username\": \"", "\", \"password\": \"x\"}",
       true, 96 * kMiB, 413},
      {"chunked sign-in just past the limit", "/api/v1/auth/login", "application/json", "{\"username\": \"", "\", \"password\": \"x\"}",
       true, 2 * kMiB, 413},
      {"declared sign-in, signed out", "/api/v1/auth/login", "application/json", "{\"username\": \"", "\", \"password\": \"x\"}",
       false, 96 * kMiB, 413},
      {"chunked two-file upload", "/api/v1/attachments", "multipart/form-data; boundary=" + boundary, form_start, form_end,
       true, 96 * kMiB, 413},
      {"declared two-file upload", "/api/v1/attachments", "multipart/form-data; boundary=" + boundary, form_start, form_end,
       false, 3 * kMiB, 413},
      // Within the limit a chunked upload is taken as before.
      {"chunked upload within the limit", "/api/v1/attachments", "multipart/form-data; boundary=" + boundary, form_start,
       form_end, true, kMiB / 2, 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string head = "POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + c.content_type + "\r\n";
    if (c.path != "/api/v1/auth/login") head += "Authorization: Bearer " + token + "\r\n";
    head += c.chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                      : "Content-Length: " + std::to_string(c.start.size() + c.filler + c.end.size()) + "\r\n\r\n";
    std::vector<std::string> parts = {c.start};
    for (size_t left = c.filler; left > 0; left -= std::min(left, 256 * size_t{1024}))
      parts.push_back(std::string(std::min(left, 256 * size_t{1024}), 'a'));
    parts.push_back(c.end);
    size_t next = 0;
    auto piece = [&]() -> std::string {
      if (next > parts.size()) return {};
      if (next == parts.size()) return ++next, c.chunked ? "0\r\n\r\n" : "";
      const std::string& p = parts[next++];
      if (!c.chunked) return p;
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", p.size());
      return size + p + "\r\n";
    };
    int64_t stored_before = attachments();
    RawAnswer a;
    size_t growth = peak_growth([&] { a = send_streaming(port_, head, piece); });
    ASSERT_EQ(a.status, c.status) << a.head << a.body.substr(0, 300);
    EXPECT_LT(growth, 24 * kMiB) << "the server held the body past its limit";
    EXPECT_EQ(attachments(), stored_before + (c.status == 201 ? 1 : 0));
    if (c.status == 413) EXPECT_NE(a.body.find("nothing was stored"), std::string::npos) << a.body;
  }
}

// The request line and headers are cut off as well: the HTTP library reads a line until it ends.
TEST_F(HttpFraming, HeadsThatNeverEndAreCutOff) {
  struct Case {
    const char* what;
    std::string head, piece;
  } cases[] = {
      {"a request line that never ends", "GET /", std::string(256 << 10, 'a')},
      {"headers that never end", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Filler: " + std::string(4000, 'a') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t sent = 0;
    auto piece = [&]() -> std::string { return (sent += c.piece.size()) > 96 * kMiB ? "" : c.piece; };
    RawAnswer a;
    size_t growth = peak_growth([&] { a = send_streaming(port_, c.head, piece); });
    EXPECT_TRUE(a.status == 0 || a.status == 400 || a.status == 413) << a.head;  // closed, or refused
    EXPECT_LT(growth, 24 * kMiB) << "the server held the head past its allowance";
  }
}

// Each request is followed on the same connection by a health check, which must be answered too: a
// server that reads on for a body never sent takes the check for it and answers neither in time, and
// one that answers without reading a body it was sent reads that body as the next request.
TEST_F(HttpFraming, EachRequestEndsWhereItsBodyEnds) {
  std::string token = login("analyst");
  const std::string login_body = R"({"username": "analyst", "password": "x"})";
  struct Case {
    const char* what;
    std::string request;
    int status;
    json fault = nullptr;  // armed first
  } cases[] = {
      {"sign-in with neither length nor body", "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 422},
      {"a new conversation with neither length nor body",
       "POST /api/v1/conversations HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", 201},
      {"settings with neither length nor body",
       "PATCH /api/v1/me/customization HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", 200},
      {"a GET carrying a body", "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 21\r\n\r\nGET /nothing HTTP/1.1", 200},
      {"an answer given before the body was read",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(login_body.size()) + "\r\n\r\n" + login_body,
       503, json{{"method", "POST"}, {"path", "/api/v1/auth/login"}, {"status", 503}, {"body", "maintenance"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.fault.is_null()) ASSERT_EQ(client_->Post("/__test__/faults", c.fault.dump(), "application/json")->status, 200);
    // Well inside the server's 5 s read timeout, the wait a body never sent used to cost.
    int fd = connect_loopback(port_, 4);
    ASSERT_GE(fd, 0);
    std::string both = c.request + "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(fd, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
    std::string raw = read_until_closed(fd);
    close(fd);
    EXPECT_EQ(RawAnswer::parse(raw).status, c.status) << raw.substr(0, 300);
    auto second = raw.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << raw.substr(0, 300);
    EXPECT_EQ(RawAnswer::parse(raw.substr(second)).status, 200) << raw.substr(second, 300);
    EXPECT_EQ(raw.find("HTTP/1.1 ", second + 1), std::string::npos) << "a body was answered as a request: " << raw;
  }
}

// curl asks before sending an upload's body: over the limit it is told so, not invited to send it.
TEST_F(HttpFraming, AClientThatAsksFirstHearsOfTheLimitBeforeSending) {
  std::string token = login("analyst");
  for (size_t length : {3 * kMiB, size_t{100}}) {
    SCOPED_TRACE(length);
    int fd = connect_loopback(port_, 20);
    ASSERT_GE(fd, 0);
    std::string head = "POST /api/v1/attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                       "\r\nContent-Type: multipart/form-data; boundary=x\r\nExpect: 100-continue\r\nContent-Length: " +
                       std::to_string(length) + "\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).substr(0, 12), length > kMiB ? "HTTP/1.1 413" : "HTTP/1.1 100");
  }
}

TEST_F(HttpFraming, BodiesInAnUnknownCodingAreRefusedUnread) {
  // Their end cannot be found, so what follows the headers is never taken for a request either.
  int fd = connect_loopback(port_, 4);
  ASSERT_GE(fd, 0);
  std::string request = "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n"
                        "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string raw = read_until_closed(fd);
  close(fd);
  EXPECT_EQ(RawAnswer::parse(raw).status, 501) << raw.substr(0, 300);
  EXPECT_EQ(raw.find("HTTP/1.1 ", 1), std::string::npos) << "the body was read as a request: " << raw;
}

TEST_F(HttpFraming, ASecondServerCannotTakeAPortInUse) {
  Config cfg;
  cfg.port = port_;
  cfg.db_path = ":memory:";
  App second(cfg);
  EXPECT_EQ(second.bind(), -1);

  // The program says why and fails; `timeout` ends it should it serve instead.
  std::string command = "timeout 30 " VESK_DEMO_BIN " --db :memory: --port " + std::to_string(port_) + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string said;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, out)) said.append(buf, n);
  int status = pclose(out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("cannot listen on 127.0.0.1:" + std::to_string(port_) + ": the port is in use"), std::string::npos)
      << said;
}

}  // namespace
}  // namespace vesk::test
