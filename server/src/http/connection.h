#pragma once
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace vesk {

// The HTTP server with the connection loop of our own: what a client sends for one request (request
// line, headers and body, declared with a length, chunked or in parts) is counted as it is read and
// cut off at `budget` bytes, so no framing can make the server hold more than that. The library's
// own limit sees declared lengths only.
//
// Workers are for requests being answered: a connection waiting for its next request (or its first)
// is watched without one, so idle keep-alive connections cannot leave streamed answers without workers.
class BoundedServer : public httplib::Server {
 public:
  BoundedServer();

  // `body_limit`: the largest body accepted; the request line and headers get a fixed allowance on top.
  void set_body_limit(size_t body_limit) { body_limit_ = body_limit; }
  // The number of requests answered at the same time.
  void set_worker_count(size_t workers) { workers_ = workers; }

  // Binds and listens with room for `backlog` connections waiting to be accepted (the library's own
  // five make a burst of clients retry their connection after one second, then three); port 0 picks
  // a free port. Returns the port, or -1.
  int bind_listening(const std::string& host, int port, int backlog);

  // Called from a handler (or the pre-routing step) on the connection's own thread:
  // whether the request being answered ran past the limit while it was read...
  static bool request_over_limit();
  // ...and that the connection ends after this answer, as when the rest of a refused body is still
  // on its way and must not be read as the next request.
  static void close_after_answer();
  // Whether the request's body came in a transfer coding other than chunked: such a body was not read.
  static bool framing_refused();

 private:
  class Workers;
  bool process_and_close_socket(socket_t sock) override;
  // Answers the requests of a connection while they keep coming, then hands it to the idle watch.
  void serve(socket_t sock, size_t requests_left);
  size_t body_limit_ = static_cast<size_t>(-1) / 2;
  size_t workers_ = 8;
  std::atomic<Workers*> running_{nullptr};  // set while the accept loop runs
};

}  // namespace vesk
