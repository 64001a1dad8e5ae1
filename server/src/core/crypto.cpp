/*
 * Makes random tokens and ids, SHA-256 digests, URL-safe base64 and password hashes on top of
 * OpenSSL. The public functions are thin layers over private helpers: random_bytes supplies
 * entropy, hex and b64url turn bytes into text, derive runs PBKDF2. hash_password and
 * verify_password must agree on one "$"-separated text and both go through derive, so a change to
 * either has to be matched in the other.
 */
#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace vesk {
namespace {

// Applies to new hashes only: verify_password reads the count from the stored text, so raising
// this leaves existing passwords valid.
constexpr int kIterations = 120000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string b64url(const unsigned char* data, size_t len) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  // Writing i + 2 < len avoids len - 2, which would wrap for inputs shorter than 2 bytes. Three
  // bytes make four characters of 6 bits; one byte left over gives two characters, two give three.
  for (; i + 2 < len; i += 3) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += abc[(v >> 18) & 63]; out += abc[(v >> 12) & 63]; out += abc[(v >> 6) & 63]; out += abc[v & 63];
  }
  if (len - i == 1) {
    unsigned v = data[i] << 16;
    out += abc[(v >> 18) & 63]; out += abc[(v >> 12) & 63];
  } else if (len - i == 2) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += abc[(v >> 18) & 63]; out += abc[(v >> 12) & 63]; out += abc[(v >> 6) & 63];
  }
  return out;
}

std::vector<unsigned char> random_bytes(size_t n) {
  std::vector<unsigned char> buf(n);
  // Throws on failure so that the zero-filled buffer can never pass for random data.
  if (RAND_bytes(buf.data(), static_cast<int>(n)) != 1) throw std::runtime_error("entropy source failed");
  return buf;
}

std::string hex(const unsigned char* data, size_t len) {
  static const char* digits = "0123456789abcdef";
  std::string out(len * 2, '0');
  for (size_t i = 0; i < len; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

// The salt goes in as its hex text, not as decoded bytes; decoding it here would stop stored
// hashes from matching.
std::string derive(std::string_view password, const std::string& salt, int iterations) {
  unsigned char out[kHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), kHashBytes, out) != 1)
    throw std::runtime_error("key derivation failed");
  return hex(out, kHashBytes);
}

}  // namespace

std::string random_token(size_t bytes) {
  auto buf = random_bytes(bytes);
  return b64url(buf.data(), buf.size());
}

std::string new_id(std::string_view prefix) {
  auto buf = random_bytes(8);
  return std::string(prefix) + "-" + hex(buf.data(), buf.size());
}

std::string sha256_hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return hex(md, sizeof md);
}

std::string sha256_bytes(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return std::string(reinterpret_cast<const char*>(md), sizeof md);
}

std::string base64url_encode(std::string_view data) {
  return b64url(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

std::optional<std::string> base64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character beyond a multiple of four carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    // Also takes "+" and "/", so text in the standard base64 alphabet decodes too.
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '-' || c == '+' ? 62
            : c == '_' || c == '/' ? 63
                                   : -1;
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // At most 6 bits were waiting, so a character completes at most one byte. "TQ" is 19 and 16:
    // acc is 1232 with 12 bits, and 1232 >> 4 is 77, "M"; the last 4 bits are dropped. Older bits
    // may stay in acc because & 0xFF keeps only the current byte.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string hash_password(std::string_view password) {
  auto salt_bytes = random_bytes(kSaltBytes);
  std::string salt = hex(salt_bytes.data(), salt_bytes.size());
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + salt + "$" + derive(password, salt, kIterations);
}

bool verify_password(std::string_view password, const std::string& stored) {
  // pbkdf2-sha256$<iterations>$<salt>$<hash>
  auto p1 = stored.find('$');
  auto p2 = p1 == std::string::npos ? p1 : stored.find('$', p1 + 1);
  auto p3 = p2 == std::string::npos ? p2 : stored.find('$', p2 + 1);
  if (p3 == std::string::npos || stored.compare(0, p1, "pbkdf2-sha256") != 0) return false;
  int iterations = std::atoi(stored.substr(p1 + 1, p2 - p1 - 1).c_str());
  if (iterations <= 0) return false;
  std::string salt = stored.substr(p2 + 1, p3 - p2 - 1);
  std::string expected = stored.substr(p3 + 1);
  std::string actual = derive(password, salt, iterations);
  // CRYPTO_memcmp needs equal lengths, so those are compared first; its running time does not
  // depend on where the hashes differ.
  return actual.size() == expected.size() && CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

}  // namespace vesk
