#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivan {

// Opt-in start-up trace (BRIVAN_TRACE_STARTUP=1): marks in milliseconds since the process
// started, printed as one line "STARTUP {…}" on standard error once the first screen is ready.
// A later sign-in adds one line with the time from the sign-in answer to the chat drawn.
class StartupTrace {
 public:
  // Marks, in the order they happen.
  static constexpr const char* kWindowCreated = "window_created";
  static constexpr const char* kWindowMapped = "window_mapped";
  static constexpr const char* kEntryRequested = "entry_requested";
  static constexpr const char* kScriptEvaluated = "script_evaluated";
  static constexpr const char* kFirstRender = "first_render";
  static constexpr const char* kScreenReady = "screen_ready";

  // `enabled` from the environment; `process_start_ms` on the wall clock (see process_start_ms()).
  StartupTrace(bool enabled, double process_start_ms, std::function<void(const std::string&)> write_err);

  static bool enabled_in(const char* env_value);
  // Wall-clock time at which this process started (from the kernel's record of it).
  static double process_start_ms();
  static double now_ms();

  bool enabled() const { return enabled_; }
  // A native mark, taken now; later calls for the same mark are ignored.
  void mark(const std::string& name) { mark_at(name, now_ms()); }
  // A mark the page took (wall-clock milliseconds). `screen_ready` with a screen name prints the
  // start-up line the first time, and the sign-in line when it follows a "signed_in" mark.
  void mark_at(const std::string& name, double wall_ms, const std::string& screen = {});
  // An embedded file served to the page, with its stored (Brotli) size: the lines report the
  // scripts each screen needed before it was ready.
  void asset_served(const std::string& path, std::size_t compressed_bytes) {
    asset_served_at(path, compressed_bytes, now_ms());
  }
  void asset_served_at(const std::string& path, std::size_t compressed_bytes, double wall_ms);

 private:
  bool enabled_;
  double start_ms_;
  std::function<void(const std::string&)> write_err_;
  std::mutex mutex_;
  std::map<std::string, double> marks_;  // milliseconds since process start
  bool printed_ = false;
  std::optional<double> signed_in_at_;
  struct Served {
    double at;  // milliseconds since process start
    std::string name;
    std::size_t bytes;
  };
  std::vector<Served> scripts_;
  // Scripts served before `at` (the page's mark): later ones were fetched for what comes next.
  std::pair<std::size_t, std::vector<std::string>> scripts_before(double at) const;
};

}  // namespace brivan
