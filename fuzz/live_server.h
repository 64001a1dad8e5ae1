#pragma once
// The stand-in server, in-process on a loopback port for the whole run, with an in-memory database
// seeded with the demo, and bearer tokens of its ordinary user and its administrator.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "auth/auth.h"
#include "core/services.h"
#include "http/app.h"

namespace fuzz {

struct LiveServer {
  std::unique_ptr<vesk::App> app;
  int port = 0;
  std::string user_token, admin_token;

  LiveServer() {
    vesk::Config cfg;
    cfg.port = 0;
    cfg.db_path = ":memory:";
    cfg.seed_demo = true;
    cfg.stream_delay_ms = 0;
    cfg.max_streams = 6;
    cfg.max_upload_bytes = 1u << 20;
    app = std::make_unique<vesk::App>(cfg);
    port = app->bind();
    if (port <= 0) __builtin_trap();
    std::thread([a = app.get()] { a->run(); }).detach();
    while (!app->running()) std::this_thread::yield();
    app->check_self_hosted();  // the demo endpoint's models, so chats reach the scripted model
    user_token = token_of("analyst");
    admin_token = token_of("admin");
  }
  vesk::Services& services() { return app->services(); }
  // Changes settings as the administrator; the run cannot go on without them.
  void settings(const vesk::json& changes) {
    auto r = client(admin_token)->Patch("/api/v1/admin/settings", changes.dump(), "application/json");
    if (!r || r->status != 200) __builtin_trap();
  }
  std::string token_of(const std::string& username) {
    auto user = services().db.one("SELECT id FROM users WHERE username = ?", {username});
    if (!user) __builtin_trap();
    return vesk::issue_token(services(), (*user)["id"]);
  }
  std::unique_ptr<httplib::Client> client(const std::string& token) const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_read_timeout(20, 0);
    c->set_bearer_token_auth(token);
    return c;
  }
};

}  // namespace fuzz
