#pragma once
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vesk::test {

// A provider's signing key made at test time, for one JWS algorithm: RS*, PS* (RSA 2048) or ES256,
// ES384, ES512 (their curves). Signs compact JWTs and publishes itself as a JWK.
class SigningKey {
 public:
  SigningKey(std::string alg, std::string kid);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  const std::string& alg() const { return alg_; }
  nlohmann::json jwk() const;
  // The header is {alg, typ: "JWT", kid} with `header_changes` merged in.
  std::string sign(const nlohmann::json& claims, const nlohmann::json& header_changes = nlohmann::json::object()) const;

 private:
  std::string alg_, kid_;
  EVP_PKEY* key_;
};

}  // namespace vesk::test
