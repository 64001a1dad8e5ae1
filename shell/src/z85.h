#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace brivan {

inline constexpr const char* kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Z85 (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 characters. The length must be
// a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the kernel's entropy source, Z85-encoded: the 20-character per-run bridge key.
// Throws std::runtime_error when the entropy source fails.
std::string make_bridge_key();

// Constant-time comparison of a presented key with the run's key.
bool key_matches(const std::string& expected, const std::string& presented);

}  // namespace brivan
