#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vesk {

struct Services;

// One check of an enabled endpoint: a full probe when its models are not known yet, else the models list
// asked again, which is enough to tell whether it answers.
void check_endpoint(Services& s, const std::string& endpoint_id);

// Checks the enabled endpoints in the background every `health_check_seconds`: an endpoint marked down
// after a failed chat comes back once it answers again, and one never probed is probed in full. Without
// it, one dropped connection would take an endpoint out of routing until an administrator probed it.
class HealthMonitor {
 public:
  explicit HealthMonitor(Services& s);
  ~HealthMonitor();
  void start();
  void stop();
  // One pass over the endpoints (the background thread runs it; tests may call it directly).
  void check_all();

 private:
  Services& s_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace vesk
