#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Writes named server-sent events with JSON data, applying a test fault when one is armed.
class SseEmitter {
 public:
  SseEmitter(StreamWriter& out, std::optional<StreamFault> fault) : out_(out), fault_(std::move(fault)) {}
  // False once the client is gone or the stream was cut: the caller stops producing.
  bool event(const std::string& name, const json& data);
  bool finish();  // trailing extras, if any
  bool open() const { return open_; }
  int events_sent() const { return events_; }

 private:
  bool raw(const std::string& bytes);
  StreamWriter& out_;
  std::optional<StreamFault> fault_;
  size_t written_ = 0;
  size_t next_split_ = 0;
  int events_ = 0;
  bool open_ = true;
};

}  // namespace vesk
