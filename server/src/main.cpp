/*
 * Runs the server on a second thread while the main thread waits for SIGINT or SIGTERM, then stops
 * and joins it. The handler and the main thread share only g_stop, which main polls between short
 * sleeps. The exit code is 2 for a bad command line and 1 when binding fails or an exception is
 * caught.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "http/app.h"

namespace {
std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }  // only a flag: nothing else is safe in a signal handler
}  // namespace

int main(int argc, char** argv) {
  vesk::Config cfg;
  bool help = false;
  if (auto err = vesk::parse_command_line({argv + 1, argv + argc}, cfg, help)) {
    std::fprintf(stderr, "vesk-demo: %s\n%s", err->c_str(), vesk::usage_text());
    return 2;
  }
  if (help) {
    std::fputs(vesk::usage_text(), stdout);
    return 0;
  }
  try {
    // For `data/vesk.db` the parent is `data`; a bare `vesk.db` has an empty parent, so nothing is
    // created.
    if (cfg.db_path != ":memory:") {
      std::filesystem::path dir = std::filesystem::path(cfg.db_path).parent_path();
      if (!dir.empty()) std::filesystem::create_directories(dir);
    }
    if (!cfg.web_root.empty() && !std::filesystem::is_regular_file(std::filesystem::path(cfg.web_root) / "index.html"))
      std::fprintf(stderr, "vesk-demo: warning: %s/index.html not found; the interface will answer 404\n", cfg.web_root.c_str());
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    vesk::App app(cfg);
    // Cleared so that a bind failure that sets no errno gets the generic message below, not a
    // stale error.
    errno = 0;
    int port = app.bind();
    if (port < 0) {
      int err = errno;
      std::fprintf(stderr, "vesk-demo: cannot listen on %s:%d: %s\n", cfg.host.c_str(), cfg.port,
                   err == EADDRINUSE ? "the port is in use (is another server running on it?)"
                   : err             ? std::strerror(err)
                                     : "the address cannot be used");
      return 1;
    }
    std::thread server([&app] { app.run(); });
    // Announce only once the accept loop runs, so a stop request can never be lost to a race.
    while (!app.running() && !g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!g_stop) app.check_self_hosted();
    std::printf("vesk-demo listening on http://%s:%d\n", cfg.host.c_str(), port);
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A stop that came before the accept loop ran waits here, for at most 2000 short sleeps, until
    // there is a loop to stop.
    for (int i = 0; i < 2000 && !app.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app.stop();
    // The thread holds app by reference, so it must end before app is destroyed.
    server.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vesk-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
