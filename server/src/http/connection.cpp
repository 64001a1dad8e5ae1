#include "http/connection.h"

#include "http/idle_connections.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace vesk {
namespace {

// Request line and headers of one request together; browsers send a few kilobytes.
constexpr size_t kHeadAllowance = 256u << 10;

// After a refusal whose body is still arriving, what the client sends is read and dropped for this
// long before the connection closes: closing on unread data resets the connection, and a client still
// sending would lose the answer with it.
constexpr auto kLingerTime = std::chrono::seconds(2);

bool wait_for(int sock, short events, time_t sec, time_t usec) {
  pollfd p{sock, events, 0};
  int ms = static_cast<int>(sec * 1000 + usec / 1000);
  int n;
  do n = poll(&p, 1, ms);
  while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

// One client connection, for all the requests sent on it: reads are buffered (the library reads
// headers a byte at a time) and counted against the current request's budget.
class BoundedStream final : public httplib::Stream {
 public:
  BoundedStream(int sock, time_t rsec, time_t rusec, time_t wsec, time_t wusec)
      : sock_(sock), rsec_(rsec), rusec_(rusec), wsec_(wsec), wusec_(wusec) {}

  // A request may read `head` bytes of request line and headers and then `body` bytes of body.
  void start_request(size_t head, size_t body) {
    budget_ = head;
    body_limit_ = body;
    over_limit_ = false;
    close_after_ = false;
    framing_refused_ = false;
    chunked_ = false;
    declared_ = 0;
    body_mark_ = budget_;
  }
  // From here on what is read is the body, held to the body's own limit.
  void body_starts() {
    budget_ = body_limit_;
    body_mark_ = budget_;
  }
  size_t body_read() const { return body_mark_ - budget_; }
  bool buffered() const { return begin_ < end_; }

  bool is_readable() const override { return buffered() || wait_for(sock_, POLLIN, rsec_, rusec_); }
  // A write waits for room itself: asking first would cost a system call for every event of a stream.
  bool is_writable() const override { return !broken_; }

  ssize_t read(char* ptr, size_t size) override {
    if (budget_ == 0) {
      over_limit_ = true;
      return -1;
    }
    size = std::min(size, budget_);
    if (!buffered()) {
      ssize_t n = receive();
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  // Tried at once, and waited for (up to the write timeout) only when the socket has no room.
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(sock_, POLLOUT, wsec_, wusec_)) {
        broken_ = true;
        return -1;
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

  bool over_limit_ = false;
  bool close_after_ = false;
  bool framing_refused_ = false;
  bool chunked_ = false;
  unsigned long long declared_ = 0;  // the body's declared length

 private:
  // Fills the buffer; what has arrived is taken at once, and only an empty socket is waited for (up to
  // the read timeout).
  ssize_t receive() {
    for (;;) {
      ssize_t n = recv(sock_, buffer_, sizeof buffer_, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(sock_, POLLIN, rsec_, rusec_)) return -1;
    }
  }

  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(serv);
  }

  int sock_;
  time_t rsec_, rusec_, wsec_, wusec_;
  size_t budget_ = 0, body_mark_ = 0, body_limit_ = 0;
  char buffer_[16384];
  size_t begin_ = 0, end_ = 0;
  bool broken_ = false;  // a write failed: the client is gone
};

thread_local BoundedStream* t_stream = nullptr;

bool takes_body(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

// Settles how the body of `req` is framed before the library reads it.
void settle_framing(httplib::Request& req, BoundedStream& strm) {
  strm.body_starts();
  bool has_length = req.has_header("Content-Length");
  bool has_coding = req.has_header("Transfer-Encoding");
  if (has_coding && strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0) {
    // A body in a coding we cannot take apart has no end we could find: refused unread.
    strm.framing_refused_ = true;
    strm.close_after_ = true;
    req.headers.erase("Transfer-Encoding");
    req.headers.erase("Content-Length");
    req.set_header("Content-Length", "0");
    return;
  }
  strm.chunked_ = has_coding;
  if (has_length) {
    // An unreadable length is refused before routing; here it only has to be taken for no body.
    const std::string v = req.get_header_value("Content-Length");
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    strm.declared_ = errno == 0 && end != v.c_str() && *end == '\0' ? n : 0;
  }
  // Without a length or a coding a request has no body; read up to the end of the connection instead,
  // it would leave the client waiting for an answer until it gave up.
  if (takes_body(req.method) && !has_length && !has_coding) req.set_header("Content-Length", "0");
  // Both given: the chunks frame the body, and the length may be a smuggled request's.
  if (has_length && has_coding) strm.close_after_ = true;
}

// Whether the connection can take another request: what is left of this one's body, when an answer
// came without reading it all (a refusal, or a method whose body the library leaves), is skipped.
bool skip_unread_body(BoundedStream& strm) {
  // Where chunks end is known only by reading them; the connection ends instead.
  if (strm.chunked_) return false;
  size_t read = strm.body_read();
  if (read >= strm.declared_) return true;
  char sink[16384];
  for (unsigned long long left = strm.declared_ - read; left > 0;) {
    ssize_t n = strm.read(sink, static_cast<size_t>(std::min<unsigned long long>(left, sizeof sink)));
    if (n <= 0) return false;
    left -= static_cast<unsigned long long>(n);
  }
  return true;
}

// Drops what the client still sends for a short while, then lets the connection close.
void linger(int sock) {
  shutdown(sock, SHUT_WR);
  auto until = std::chrono::steady_clock::now() + kLingerTime;
  char sink[65536];
  while (std::chrono::steady_clock::now() < until) {
    if (!wait_for(sock, POLLIN, 0, 100000)) continue;
    if (recv(sock, sink, sizeof sink, 0) <= 0) return;
  }
}

}  // namespace

bool BoundedServer::request_over_limit() { return t_stream && t_stream->over_limit_; }

void BoundedServer::close_after_answer() {
  if (t_stream) t_stream->close_after_ = true;
}

bool BoundedServer::framing_refused() { return t_stream && t_stream->framing_refused_; }

// The pool the accept loop hands connections to, and the watch of the connections between requests;
// a connection that sends again goes back to the pool.
class BoundedServer::Workers final : public httplib::TaskQueue {
 public:
  Workers(BoundedServer& server, size_t n)
      : server_(server), pool_(n), idle_([this](int sock, size_t left) {
          pool_.enqueue([this, sock, left] { server_.serve(sock, left); });
        }) {}

  void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
  // The accept loop has ended: idle connections are closed first, so none is handed to the pool
  // while its workers finish what they have.
  void shutdown() override {
    idle_.stop();
    pool_.shutdown();
    server_.running_ = nullptr;
  }
  IdleConnections& idle() { return idle_; }

 private:
  BoundedServer& server_;
  httplib::ThreadPool pool_;
  IdleConnections idle_;
};

BoundedServer::BoundedServer() {
  new_task_queue = [this] {
    auto* workers = new Workers(*this, workers_);
    running_ = workers;
    return workers;
  };
}

int BoundedServer::bind_listening(const std::string& host, int port, int backlog) {
  int bound = port == 0 ? bind_to_any_port(host) : bind_to_port(host, port) ? port : -1;
  // Listening again on a listening socket only changes its backlog.
  if (bound > 0 && ::listen(svr_sock_, backlog) != 0) return -1;
  return bound;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  serve(sock, keep_alive_max_count_);
  return true;
}

void BoundedServer::serve(socket_t sock, size_t requests_left) {
  BoundedStream strm(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
  t_stream = &strm;
  auto settle = [&strm](httplib::Request& req) { settle_framing(req, strm); };
  bool unread = false, idle = false;
  while (requests_left > 0 && svr_sock_ != INVALID_SOCKET) {
    // Nothing to read yet: the connection waits without a worker. What is already buffered (a request
    // sent right behind the last) would be lost with this stream, so it is answered first.
    if (!strm.buffered() && !wait_for(sock, POLLIN, 0, 0)) {
      idle = true;
      break;
    }
    strm.start_request(kHeadAllowance, body_limit_);
    bool connection_closed = false;
    bool ok = process_request(strm, requests_left == 1, connection_closed, settle);
    --requests_left;
    if (strm.over_limit_ || strm.close_after_) {
      unread = true;
      break;
    }
    if (!ok || connection_closed || !skip_unread_body(strm)) break;
  }
  t_stream = nullptr;
  Workers* workers = running_;
  if (idle && workers) {
    workers->idle().park(sock, requests_left, std::chrono::seconds(keep_alive_timeout_sec_));
    return;
  }
  if (unread) linger(sock);
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace vesk
