/*
 * Encodes bytes as Z85 text, makes the per-run key from kernel entropy and compares a presented
 * key with it. The 16 random bytes pass through the encoder as 4 groups and come out as 20
 * characters, and the comparison works on that text.
 */
#include "z85.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brivan {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) throw std::invalid_argument("z85: length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders by 85 come out last digit first, so the group fills from its end: v = 86 gives
    // "00011".
    for (int d = 4; d >= 0; --d) {
      group[d] = kZ85Alphabet[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string make_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom never returns short for requests of at most 256 bytes once the pool is ready,
    // but a signal may still interrupt the wait for it.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("entropy source failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  return z85_encode(bytes);
}

bool key_matches(const std::string& expected, const std::string& presented) {
  // An empty expected key matches nothing, not even an empty one; equal lengths keep the loop
  // below in range.
  if (expected.empty() || presented.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  return diff == 0;
}

}  // namespace brivan
