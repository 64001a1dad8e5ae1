#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Cryptographically random bytes as URL-safe base64 without padding.
std::string random_token(size_t bytes = 32);
// Short random identifier with a readable prefix ("c-3f9a…").
std::string new_id(std::string_view prefix);
std::string sha256_hex(std::string_view data);
// The 32 raw bytes of the SHA-256 digest.
std::string sha256_bytes(std::string_view data);

// URL-safe base64 without padding (JWTs, PKCE) and its reverse; decoding accepts padding and
// refuses any other character (nothing then).
std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

// Salted PBKDF2-HMAC-SHA256; the stored text carries its own parameters.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& stored);

}  // namespace vesk
