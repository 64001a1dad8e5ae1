#pragma once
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

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace vesk
