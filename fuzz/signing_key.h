#pragma once
// An RSA key of the fake sign-in provider, made once per run, to sign ID tokens the server must check.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

#include "core/crypto.h"
#include "http/http_types.h"

namespace fuzz {

struct Key {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  std::string member(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &bn);
    std::string raw(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(raw.data()));
    BN_free(bn);
    return raw;
  }
  vesk::json jwk() const {
    return {{"kty", "RSA"}, {"kid", "k1"}, {"use", "sig"}, {"n", vesk::base64url_encode(member(OSSL_PKEY_PARAM_RSA_N))},
            {"e", vesk::base64url_encode(member(OSSL_PKEY_PARAM_RSA_E))}};
  }
  std::string sign(const std::string& input, const EVP_MD* md) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    EVP_DigestSignInit(ctx, nullptr, md, nullptr, pkey);
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return sig;
  }
};

inline const Key& signing_key() {
  static const Key* k = new Key();  // made once: keys take a moment
  return *k;
}

// An ID token of `claims` (any text) under a header naming this key.
inline std::string signed_token(const Key& key, const std::string& claims) {
  std::string input = vesk::base64url_encode(R"({"alg":"RS256","typ":"JWT","kid":"k1"})") + "." + vesk::base64url_encode(claims);
  return input + "." + vesk::base64url_encode(key.sign(input, EVP_sha256()));
}

}  // namespace fuzz
