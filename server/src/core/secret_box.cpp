/*
 * Encrypts short secrets into printable text and back with AES-256-GCM through OpenSSL. The
 * constructor settles the 32-byte key once, from the environment, the key file or fresh random
 * bytes, and seal and open then only read it. A sealed value is the prefix followed by the hex of
 * nonce, ciphertext and tag, in that order; open takes it apart by the same fixed lengths. Values
 * sealed under one key cannot be opened under another, so changing the key source of an existing
 * database makes its stored secrets unreadable. Key setup and sealing throw on failure, while open
 * returns nothing.
 */
#include "core/secret_box.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vesk {
namespace {

// Byte lengths of the nonce and the tag. 12 is OpenSSL's default nonce length for GCM, which is
// why no call sets it; another value here would need one.
constexpr size_t kIv = 12, kTag = 16;
// Marks the layout of sealed text. A new layout needs a new prefix, since open takes values with
// this one apart by the lengths above.
constexpr const char* kPrefix = "gcm1:";

// Writes the high half of each byte first, in lower case: 0xAF becomes "af". from_hex accepts
// lower case only, so the two must change together.
std::string to_hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Gives nothing for an odd length or a character outside 0-9 and a-f, upper case included. An
// empty string is valid and decodes to no bytes.
std::optional<std::string> from_hex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    int hi = nib(hex[i]), lo = nib(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// Lets unique_ptr free the cipher context on every way out of seal and open, the throws and early
// returns included.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

// Tries the sources in order and stops at the first that applies; with the variable set, the key
// file is neither read nor written. An empty variable counts as unset.
SecretBox::SecretBox(const std::string& db_path) {
  if (const char* env = std::getenv("VESK_SECRET_KEY"); env && *env) {
    // Hashing turns a value of any length into exactly the 32 bytes that key_ holds.
    SHA256(reinterpret_cast<const unsigned char*>(env), std::strlen(env), key_);
    return;
  }
  if (db_path.empty() || db_path == ":memory:") {
    if (RAND_bytes(key_, sizeof key_) != 1) throw std::runtime_error("no entropy for the secret key");
    return;
  }
  std::string path = db_path + ".key";
  std::ifstream in(path);
  std::string hex;
  // Reading with >> drops the trailing newline. A key that is there but does not decode to 32
  // bytes (64 hex digits) stops the start instead of being replaced, because a new key would make
  // the values already sealed unreadable. A missing or empty file falls through to making a new
  // key.
  if (in >> hex) {
    auto raw = from_hex(hex);
    if (!raw || raw->size() != sizeof key_) throw std::runtime_error("the key file " + path + " is damaged");
    std::memcpy(key_, raw->data(), sizeof key_);
    return;
  }
  if (RAND_bytes(key_, sizeof key_) != 1) throw std::runtime_error("no entropy for the secret key");
  // The file must be opened under this mask: the stream asks for mode 0666, and 077 leaves 0600
  // for a newly created file. The mask belongs to the whole process, so it is put back right after
  // the open.
  mode_t old = umask(077);
  std::ofstream out(path, std::ios::trunc);
  umask(old);
  out << to_hex(key_, sizeof key_) << "\n";
  if (!out) throw std::runtime_error("cannot write the key file " + path);
}

// A fresh nonce each time means the same text seals to different output, and GCM loses its
// protection when a nonce repeats under one key. Three bytes of plain text give 5 characters of
// prefix and 24 + 6 + 32 of hex, 67 in all.
std::string SecretBox::seal(const std::string& plain) const {
  unsigned char iv[kIv], tag[kTag];
  if (RAND_bytes(iv, kIv) != 1) throw std::runtime_error("no entropy");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  std::vector<unsigned char> out(plain.size() + 16);
  int len = 0, total = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, iv) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1)
    throw std::runtime_error("sealing failed");
  total = len;
  // The tag exists only once the final step has run, so the order of these two calls matters. GCM
  // adds no padding: the ciphertext is as long as the plain text.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag) != 1)
    throw std::runtime_error("sealing failed");
  total += len;
  return kPrefix + to_hex(iv, kIv) + to_hex(out.data(), total) + to_hex(tag, kTag);
}

std::optional<std::string> SecretBox::open(const std::string& sealed) const {
  if (sealed.rfind(kPrefix, 0) != 0) return std::nullopt;
  auto raw = from_hex(sealed.substr(std::strlen(kPrefix)));
  // The shortest valid value is 28 bytes, a sealed empty string. Without this check the
  // subtraction for n would wrap around to a huge size.
  if (!raw || raw->size() < kIv + kTag) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
  size_t n = raw->size() - kIv - kTag;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  std::vector<unsigned char> out(n + 16);
  int len = 0, total = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, bytes + kIv, static_cast<int>(n)) != 1)
    return std::nullopt;
  total = len;
  // The tag must be set before the final step, which is where GCM compares it. What the update
  // decrypted is unverified until then, so it is dropped when the comparison fails.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, const_cast<unsigned char*>(bytes + kIv + n)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + total, &len) != 1)
    return std::nullopt;
  total += len;
  return std::string(reinterpret_cast<char*>(out.data()), total);
}

}  // namespace vesk
