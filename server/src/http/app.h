#pragma once
#include <memory>

#include "core/config.h"
#include "http/http_types.h"

namespace vesk {

struct Services;

// The stand-in workspace server: routes, authentication, CORS, fault injection, static files.
class App {
 public:
  explicit App(Config cfg);
  ~App();
  // Binds the listening socket; returns the port (useful with port 0) or -1.
  int bind();
  // Serves until stop(); blocks.
  void run();
  void stop();
  bool running() const;
  // Checks the endpoints that are this server's own model interface, over HTTP (a fresh demo's is probed
  // in full). Call once run() accepts connections and before announcing the server: chats then find the
  // demo's models from the first request on.
  void check_self_hosted();
  Services& services();
  // Every registered API route (the access tests walk them all).
  const std::vector<Route>& routes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk
