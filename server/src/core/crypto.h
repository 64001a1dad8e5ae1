#pragma once
#include <string>
#include <string_view>

namespace vesk {

// Cryptographically random bytes as URL-safe base64 without padding.
std::string random_token(size_t bytes = 32);
// Short random identifier with a readable prefix ("c-3f9a…").
std::string new_id(std::string_view prefix);
std::string sha256_hex(std::string_view data);

// Salted PBKDF2-HMAC-SHA256; the stored text carries its own parameters.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& stored);

}  // namespace vesk
