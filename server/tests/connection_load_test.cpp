// Many clients at once: connections kept alive between requests hold no worker, and streamed answers
// beyond their cap are refused with a time to retry while short requests go on being answered.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace vesk::test {
namespace {

constexpr int kPatienceS = 30;

// One keep-alive connection, read and written by hand so a test decides when it sends.
class Connection {
 public:
  explicit Connection(int port) : fd_(connect_loopback(port, kPatienceS)) {}
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool send_all(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // One answer of declared length; status 0 when the connection ended or stayed silent too long.
  RawAnswer get(const std::string& path, const std::string& token = "") {
    std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    if (!send_all(head + "\r\n")) return {};
    return read_answer();
  }
  RawAnswer read_answer() {
    while (!RawAnswer::complete(buffer_)) {
      if (!read_more()) return {};
    }
    RawAnswer answer = RawAnswer::parse(buffer_);
    buffer_.clear();
    return answer;
  }
  // Reads until `text` has arrived; false when the connection ends first.
  bool read_until(const std::string& text) {
    while (buffer_.find(text) == std::string::npos)
      if (!read_more()) return false;
    return true;
  }
  bool open() const { return fd_ >= 0; }

 private:
  bool read_more() {
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string buffer_;
};

class ManyClients : public ServerTest {
 protected:
  static constexpr int kStreams = 2;
  static constexpr int kWorkers = kStreams + 2;
  void configure(Config& cfg) override {
    cfg.max_streams = kStreams;
    cfg.short_request_workers = kWorkers - kStreams;
    // Idle connections outlive the test: none may be closed to free a worker.
    cfg.keep_alive_seconds = 600;
    // Long enough that an answer is still being written while the test looks.
    cfg.stream_delay_ms = 300;
  }

  std::string chat_request(const std::string& token, const std::string& conversation) {
    std::string body = json{{"conversation_id", conversation}, {"content", "write an essay on the ratios"}}.dump();
    return "POST /api/v1/chat HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nAccept: text/event-stream\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

TEST_F(ManyClients, IdleKeepAliveConnectionsBeyondTheWorkersDoNotHoldThem) {
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 3 * kWorkers; ++i) {
    idle.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(idle.back()->open());
    ASSERT_EQ(idle.back()->get("/api/v1/health").status, 200) << "connection " << i;
  }
  // Every worker would be held by a connection doing nothing; a newcomer is answered all the same...
  Connection late(port_);
  EXPECT_EQ(late.get("/api/v1/health").status, 200);
  // ...and not because idle connections were dropped: each still answers on the same connection.
  for (size_t i = 0; i < idle.size(); ++i) EXPECT_EQ(idle[i]->get("/api/v1/health").status, 200) << "connection " << i;
}

TEST_F(ManyClients, StreamsBeyondTheCapAreRefusedWithRetryAfterWhileShortRequestsGoOn) {
  std::string token = login("analyst");
  std::vector<std::unique_ptr<Connection>> streams;
  for (int i = 0; i < kStreams; ++i) {
    std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
    streams.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(streams.back()->send_all(chat_request(token, conv)));
    ASSERT_TRUE(streams.back()->read_until("event: message_start")) << "stream " << i;
  }
  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  Connection refused(port_);
  ASSERT_TRUE(refused.send_all(chat_request(token, conv)));
  RawAnswer busy = refused.read_answer();
  EXPECT_EQ(busy.status, 503);
  EXPECT_TRUE(busy.has_header("Retry-After", "5")) << busy.head;
  EXPECT_NE(busy.body.find("too many answers"), std::string::npos) << busy.body;
  // The refusal stored nothing, and short requests are answered while both streams are still written.
  EXPECT_TRUE(body(get("/api/v1/conversations/" + conv, token))["messages"].empty());
  Connection small(port_);
  for (const char* path : {"/api/v1/health", "/api/v1/models", "/api/v1/conversations"})
    EXPECT_EQ(small.get(path, token).status, 200) << path;
  EXPECT_EQ(services().active_streams, kStreams);
  // The client that went away gives its slot back, and the next answer is taken.
  streams.clear();
  ASSERT_TRUE(eventually([&] { return services().active_streams < kStreams; }, std::chrono::seconds(60)));
  ASSERT_TRUE(refused.send_all(chat_request(token, conv)));
  EXPECT_TRUE(refused.read_until("event: message_start"));
}

}  // namespace
}  // namespace vesk::test
