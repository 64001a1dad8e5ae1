#pragma once
#include <optional>
#include <string>

namespace vesk {

// Seals secrets that the server must be able to use again later (API keys of model endpoints, sign-in
// and audit delivery secrets) so the database never holds them in the clear. AES-256-GCM; the key comes
// from VESK_SECRET_KEY, else from a key file beside the database (created with owner-only access), else
// (throwaway in-memory database) from a random key that lives as long as the process.
class SecretBox {
 public:
  explicit SecretBox(const std::string& db_path);
  std::string seal(const std::string& plain) const;
  // Nothing when the text was not sealed with this key or was tampered with.
  std::optional<std::string> open(const std::string& sealed) const;

 private:
  unsigned char key_[32];
};

}  // namespace vesk
