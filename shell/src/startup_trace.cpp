/*
 * Collects start-up marks and served scripts as milliseconds since the process started, and writes
 * them out as JSON lines. Marks and scripts arrive separately under one mutex and meet when a
 * screen reports ready, which picks the scripts served up to that moment. The first ready screen
 * yields the start-up line; later ones matter only after a sign-in. Times from the page and from
 * the shell can be compared because both use the wall clock.
 */
#include "startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace brivan {

namespace {

double clock_ms(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Keeps one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double rounded(double ms) { return std::round(ms * 10.0) / 10.0; }

}  // namespace

StartupTrace::StartupTrace(bool enabled, double process_start_ms, std::function<void(const std::string&)> write_err)
    : enabled_(enabled), start_ms_(process_start_ms), write_err_(std::move(write_err)) {}

bool StartupTrace::enabled_in(const char* env_value) {
  return env_value && (std::string(env_value) == "1" || std::string(env_value) == "true");
}

double StartupTrace::now_ms() { return clock_ms(CLOCK_REALTIME); }

double StartupTrace::process_start_ms() {
  // Field 22 of /proc/self/stat: start time in clock ticks after boot. The command name (field 2)
  // may hold spaces, so fields are counted after its closing parenthesis.
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last parenthesis is taken because the command name may itself contain one.
  const auto close = stat.rfind(')');
  // Without a usable record, time is counted from this call instead.
  if (close == std::string::npos) return now_ms();
  // Skipping ") " puts the stream at field 3, which is why the count below starts there.
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) ticks = std::stoull(field);
  const double since_boot = static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // The process's age is taken on the boot clock, then subtracted from the wall clock. At 100
  // ticks a second, 12345 ticks are 123450 ms; with the boot clock at 200000 ms the process began
  // 76550 ms ago.
  return now_ms() - (clock_ms(CLOCK_BOOTTIME) - since_boot);
}

void StartupTrace::asset_served_at(const std::string& path, std::size_t compressed_bytes, double wall_ms) {
  if (!enabled_ || !(path.ends_with(".js") || path.ends_with(".mjs"))) return;
  const double at = wall_ms - start_ms_;
  std::lock_guard lock(mutex_);
  scripts_.push_back({at, path.substr(path.rfind('/') + 1), compressed_bytes});
}

// Takes no lock itself, so the caller must hold mutex_. The list is never trimmed: a sign-in line
// also counts the scripts loaded before the first screen, and a script served twice counts twice.
std::pair<std::size_t, std::vector<std::string>> StartupTrace::scripts_before(double at) const {
  std::pair<std::size_t, std::vector<std::string>> out;
  for (const auto& s : scripts_) {
    if (s.at > at) continue;
    out.first += s.bytes;
    out.second.push_back(s.name);
  }
  return out;
}

void StartupTrace::mark_at(const std::string& name, double wall_ms, const std::string& screen) {
  if (!enabled_) return;
  std::string line;
  {
    // The lock ends with this block, so write_err_ runs without it and may itself call back into
    // the trace.
    std::lock_guard lock(mutex_);
    const double at = rounded(wall_ms - start_ms_);
    if (name == "signed_in") {
      signed_in_at_ = at;
      return;
    }
    if (name == kScreenReady && printed_) {
      if (!signed_in_at_ || screen != "chat") return;
      const auto [bytes, names] = scripts_before(at);
      nlohmann::ordered_json after = {{"screen", screen}, {"signed_in_ms", *signed_in_at_}, {"screen_ready_ms", at},
                                      {"after_sign_in_ms", rounded(at - *signed_in_at_)},
                                      {"script_br_bytes", bytes}, {"scripts", names}};
      // Clearing the mark limits each sign-in to one line; further chat screens print nothing
      // until the next "signed_in".
      signed_in_at_.reset();
      line = "STARTUP " + after.dump() + "\n";
    } else {
      // emplace leaves an existing entry alone, so the first time recorded for a mark stands.
      marks_.emplace(name, at);
      if (name != kScreenReady) return;
      printed_ = true;
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      // The fixed list sets the order of the output, since the map is sorted by name; marks that
      // never came are left out.
      for (const char* m : {kWindowCreated, kWindowMapped, kEntryRequested, kScriptEvaluated, kFirstRender, kScreenReady})
        if (auto it = marks_.find(m); it != marks_.end()) out[std::string(m) + "_ms"] = it->second;
      out["screen"] = screen;
      const auto [bytes, names] = scripts_before(at);
      out["script_br_bytes"] = bytes;
      out["scripts"] = names;
      line = "STARTUP " + out.dump() + "\n";
    }
  }
  write_err_(line);
}

}  // namespace brivan
