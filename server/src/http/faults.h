#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

// One armed fault: the next `count` requests matching it get a given status and body, a delay,
// or a shaped stream.
struct Fault {
  std::optional<std::string> method;
  std::string path;
  bool prefix = true;
  int count = 1;
  std::optional<int> status;
  json body;  // null: a default body for the status
  int delay_ms = 0;
  // A named gate: matching requests wait until a test opens it (or clears the faults), so a test can
  // act while a request is certainly still in flight, however slow the machine.
  std::string hold;
  std::optional<StreamFault> stream;

  static Fault from_json(const json& plan);  // throws HttpError(422) on a malformed fault
};

class FaultRegistry {
 public:
  void arm(Fault f);
  void clear();
  size_t size() const;
  // Consumes one use of the first fault matching the request.
  std::optional<Fault> take(const std::string& method, const std::string& path);
  // Opens a gate; requests held at it go on.
  void release(const std::string& gate);
  // Waits until the gate is open, at most `limit` (a forgotten gate must not hold a worker for ever).
  void wait_open(const std::string& gate, std::chrono::milliseconds limit);
  // Requests waiting at the gate now.
  int waiting(const std::string& gate) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<Fault> faults_;
  std::map<std::string, bool> gates_;  // name -> open
  std::map<std::string, int> waiting_;
};

}  // namespace vesk
