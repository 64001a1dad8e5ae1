/*
 * Makes a fresh key pair in memory, publishes its public half as a JWK and signs compact JWTs with
 * it through OpenSSL. The algorithm name steers everything: the constructor, jwk and sign each ask
 * curve_of whether it is an elliptic-curve name, so key type, published fields and signature
 * format agree.
 */
#include "signing_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>

#include <stdexcept>

#include "core/crypto.h"

namespace vesk::test {
namespace {

struct Curve {
  const char* crv;
  size_t bytes;
};

// A null crv means RSA. The size is the curve's field rounded up to whole bytes: 521 bits need 66.
Curve curve_of(const std::string& alg) {
  if (alg == "ES256") return {"P-256", 32};
  if (alg == "ES384") return {"P-384", 48};
  if (alg == "ES512") return {"P-521", 66};
  return {nullptr, 0};
}

const EVP_MD* digest_of(const std::string& alg) {
  if (alg.ends_with("384")) return EVP_sha384();
  if (alg.ends_with("512")) return EVP_sha512();
  return EVP_sha256();
}

// Pads with zeros on the left, because JWK coordinates and JWS signature halves have fixed widths:
// a 31-byte value on P-256 still comes out as 32.
std::string padded(const BIGNUM* bn, size_t bytes) {
  std::string raw(bytes, '\0');
  BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  return raw;
}

// With bytes left at 0 the number keeps its shortest form, as a JWK wants for RSA's n and e: an
// exponent of 65537 takes three bytes.
std::string bn_param(EVP_PKEY* key, const char* name, size_t bytes = 0) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string raw = padded(bn, bytes ? bytes : static_cast<size_t>(BN_num_bytes(bn)));
  BN_free(bn);
  return base64url_encode(raw);
}

}  // namespace

SigningKey::SigningKey(std::string alg, std::string kid) : alg_(std::move(alg)), kid_(std::move(kid)) {
  Curve c = curve_of(alg_);
  key_ = c.crv ? EVP_EC_gen(c.crv) : EVP_RSA_gen(2048);
  if (!key_) throw std::runtime_error("no signing key for " + alg_);
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

nlohmann::json SigningKey::jwk() const {
  nlohmann::json k = {{"use", "sig"}, {"alg", alg_}, {"kid", kid_}};
  if (Curve c = curve_of(alg_); c.crv) {
    k["kty"] = "EC";
    k["crv"] = c.crv;
    k["x"] = bn_param(key_, OSSL_PKEY_PARAM_EC_PUB_X, c.bytes);
    k["y"] = bn_param(key_, OSSL_PKEY_PARAM_EC_PUB_Y, c.bytes);
  } else {
    k["kty"] = "RSA";
    k["n"] = bn_param(key_, OSSL_PKEY_PARAM_RSA_N);
    k["e"] = bn_param(key_, OSSL_PKEY_PARAM_RSA_E);
  }
  return k;
}

std::string SigningKey::sign(const nlohmann::json& claims, const nlohmann::json& header_changes) const {
  nlohmann::json header = {{"alg", alg_}, {"typ", "JWT"}, {"kid", kid_}};
  // Merge-patch rules apply, so a null in the changes removes that header member.
  header.merge_patch(header_changes);
  std::string input = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  EVP_DigestSignInit(ctx, &pctx, digest_of(alg_), nullptr, key_);
  if (alg_.starts_with("PS")) {
    // pctx belongs to ctx and goes with it, so it is not freed separately.
    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
    EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST);
  }
  size_t len = 0;
  auto* data = reinterpret_cast<const unsigned char*>(input.data());
  EVP_DigestSign(ctx, nullptr, &len, data, input.size());
  std::string sig(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, data, input.size());
  EVP_MD_CTX_free(ctx);
  // The first call gave only an upper bound; a DER signature can turn out shorter.
  sig.resize(len);
  if (Curve c = curve_of(alg_); c.crv) {
    // OpenSSL signs ECDSA in DER; a JWS carries R and S side by side at the curve's size.
    const auto* der = reinterpret_cast<const unsigned char*>(sig.data());
    ECDSA_SIG* pair = d2i_ECDSA_SIG(nullptr, &der, static_cast<long>(sig.size()));
    sig = padded(ECDSA_SIG_get0_r(pair), c.bytes) + padded(ECDSA_SIG_get0_s(pair), c.bytes);
    ECDSA_SIG_free(pair);
  }
  return input + "." + base64url_encode(sig);
}

}  // namespace vesk::test
