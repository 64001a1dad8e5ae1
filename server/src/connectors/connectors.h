#pragma once
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/http_types.h"

namespace vesk {

struct Services;

namespace connectors {

// Whether `path` ("a/b/c.pdf") is matched by a glob: "*" and "?" stay within one folder, "**/" spans any
// number of folders (none included). A pattern without "/" is matched against the file name alone, so
// "*.tmp" means every .tmp file at any depth. Case is ignored, as it is on Windows shares.
bool glob_match(const std::string& pattern, const std::string& path);
// Include list (empty: everything), then the exclude list.
bool picked(const std::vector<std::string>& include, const std::vector<std::string>& exclude, const std::string& path);

json list(Services& s);
json create(Services& s, const json& body);
json update(Services& s, const std::string& id, const json& body);
void remove(Services& s, const std::string& id);
// Opens the share and lists the first entries of the connector's folder: {ok, entries, error?}.
json test(Services& s, const std::string& id);
json runs(Services& s, const std::string& id, int64_t limit);

// With test controls on, a crawl waits at this fault gate, when a test has closed it, between listing the
// share and reading the files listed.
inline constexpr const char* kListedGate = "connector-listed";

// One crawl at a time per connector. begin() claims the connector (false when a crawl of it is going),
// crawl() runs the claimed crawl to its end and releases it.
bool begin(Services& s, const std::string& id);
void crawl(Services& s, const std::string& id, const std::string& run_id);
void end(const std::string& id);
// Starts a crawl: 404 unknown, 422 disabled, 409 while one runs. Returns the run id; the crawl itself goes
// on in `runner` (or here, when no runner is given).
class Runner;
std::string start(Services& s, const std::string& id, Runner* runner);

// Runs crawls on their own threads, and the scheduled ones when they are due.
class Runner {
 public:
  explicit Runner(Services& s) : s_(s) {}
  ~Runner() { stop(); }
  void start_schedule();
  void stop();
  void launch(const std::string& id, const std::string& run_id);

 private:
  void schedule_loop();
  Services& s_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::thread> crawls_;
  std::thread schedule_;
  int64_t started_ms_ = 0;  // the first daily retention pass comes a day after this
};

}  // namespace connectors
}  // namespace vesk
