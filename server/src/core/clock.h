#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// Wall clock with an adjustable offset, so tests can move time forward (lockouts, token expiry)
// without sleeping.
class Clock {
 public:
  int64_t now_ms() const;
  void advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

 private:
  std::atomic<int64_t> offset_ms_{0};
};

// "2026-12-14T04:35:04.123Z"
std::string iso_from_ms(int64_t ms);
// Accepts "YYYY-MM-DDTHH:MM[:SS[.fff]]" followed by "Z", "+HH:MM" or nothing (UTC).
std::optional<int64_t> ms_from_iso(const std::string& text);

}  // namespace vesk
