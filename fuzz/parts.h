#pragma once
// Inputs made of several documents (a token and its key set, a provider's answers, ...) separate them
// with a line "@@": seeds stay readable, and the fuzzer can move, drop and repeat separators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The first `n` parts of the input (missing ones empty); the last part keeps any further separators.
inline std::vector<std::string> split_parts(const uint8_t* data, size_t size, size_t n) {
  static const std::string sep = "\n@@\n";
  std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t at = 0;
  while (parts.size() + 1 < n) {
    size_t next = all.find(sep, at);
    if (next == std::string::npos) break;
    parts.push_back(all.substr(at, next - at));
    at = next + sep.size();
  }
  parts.push_back(at <= all.size() ? all.substr(at) : std::string());
  parts.resize(n);
  return parts;
}

}  // namespace fuzz
