#pragma once
#include <httplib.h>

#include <cstddef>

namespace vesk {

// The HTTP server with the connection loop of our own: what a client sends for one request (request
// line, headers and body, declared with a length, chunked or in parts) is counted as it is read and
// cut off at `budget` bytes, so no framing can make the server hold more than that. The library's
// own limit sees declared lengths only.
class BoundedServer : public httplib::Server {
 public:
  // `body_limit`: the largest body accepted; the request line and headers get a fixed allowance on top.
  void set_body_limit(size_t body_limit) { body_limit_ = body_limit; }

  // Called from a handler (or the pre-routing step) on the connection's own thread:
  // whether the request being answered ran past the limit while it was read...
  static bool request_over_limit();
  // ...and that the connection ends after this answer, as when the rest of a refused body is still
  // on its way and must not be read as the next request.
  static void close_after_answer();
  // Whether the request's body came in a transfer coding other than chunked: such a body was not read.
  static bool framing_refused();

 private:
  bool process_and_close_socket(socket_t sock) override;
  size_t body_limit_ = static_cast<size_t>(-1) / 2;
};

}  // namespace vesk
