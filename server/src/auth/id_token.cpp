/*
 * Checks an OpenID Connect ID token against a provider's key set and hands back its claims, or
 * throws at the first check that fails. verify_id_token splits the compact token, picks the digest
 * from the header, narrows the set to candidate keys and tries them until one verifies the
 * signature. It then decodes the payload and compares issuer, audience, times, nonce and subject
 * with the caller's expectations. The key helpers report an unusable key by a null result, which
 * skips that key and does not end the check.
 */
#include "auth/id_token.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/crypto.h"

namespace vesk {
namespace {

constexpr size_t kMaxTokenBytes = 64 * 1024;
constexpr int kMinModulusBits = 2048;

// The free function is a template argument, so the unique_ptr types need no stored deleter and
// early returns release the OpenSSL objects.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

json decode_part(const std::string& part, const char* what) {
  auto raw = base64url_decode(part);
  if (!raw) throw IdTokenError(std::string("The ID token's ") + what + " is not base64url");
  // With exceptions turned off, a parse error gives a discarded value, which is not an object
  // either, so one check covers both cases.
  json v = json::parse(*raw, nullptr, false);
  if (!v.is_object()) throw IdTokenError(std::string("The ID token's ") + what + " is not a JSON object");
  return v;
}

// A closed list: "none", an HMAC name such as HS256 or an empty name gives null, and the token is
// refused before a key is looked at.
const EVP_MD* digest_for(const std::string& alg) {
  if (alg == "RS256") return EVP_sha256();
  if (alg == "RS384") return EVP_sha384();
  if (alg == "RS512") return EVP_sha512();
  return nullptr;
}

// JWK numbers are base64url text of big-endian bytes: "AQAB" decodes to 01 00 01, which is 65537.
// A missing, non-text, undecodable or empty member gives null.
Bignum bignum_member(const json& jwk, const char* name) {
  auto it = jwk.find(name);
  if (it == jwk.end() || !it->is_string()) return nullptr;
  auto raw = base64url_decode(it->get<std::string>());
  if (!raw || raw->empty()) return nullptr;
  return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw->data()), static_cast<int>(raw->size()), nullptr));
}

// The public RSA key of a JWK, or nothing when the entry is not a usable RSA signing key.
Pkey rsa_key(const json& jwk) {
  Bignum n = bignum_member(jwk, "n"), e = bignum_member(jwk, "e");
  if (!n || !e || BN_num_bits(n.get()) < kMinModulusBits) return nullptr;
  std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>> bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  return Pkey(key);
}

bool signature_holds(EVP_PKEY* key, const EVP_MD* md, const std::string& signed_part, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) return false;
  // A match returns 1, while 0 or a negative value means mismatch or error, hence the comparison
  // with 1. No padding is set, which leaves RSA at PKCS #1 v1.5, as the RS algorithms require.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

// The signing keys of the set the header can mean: the one with its key id, or, without a key id,
// every RSA key meant for signatures.
std::vector<const json*> candidate_keys(const json& jwks, const json& header, const std::string& alg) {
  // The pointers lead into jwks, so the set must outlive the result.
  std::vector<const json*> out;
  if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array()) return out;
  const bool has_kid = header.contains("kid") && header["kid"].is_string();
  for (const auto& k : jwks["keys"]) {
    if (!k.is_object() || k.value("kty", json()) != "RSA") continue;
    // use and alg are optional in a JWK: they rule a key out when present and different, not when
    // absent.
    if (k.contains("use") && k["use"] != "sig") continue;
    if (k.contains("alg") && k["alg"] != alg) continue;
    if (has_kid && k.value("kid", json()) != header["kid"]) continue;
    out.push_back(&k);
  }
  return out;
}

std::optional<double> number_claim(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
  return it->get<double>();
}

// CRYPTO_memcmp takes the same time wherever the texts differ, but it reads one length from both,
// so the sizes must match first.
bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

json verify_id_token(const std::string& token, const json& jwks, const IdTokenExpectations& expect) {
  if (token.empty() || token.size() > kMaxTokenBytes) throw IdTokenError("The ID token is missing or too large");
  // Exactly two dots and a non-empty third part are required: "a.b.c" passes, "a.b." and "a.b.c.d"
  // do not.
  size_t d1 = token.find('.'), d2 = d1 == std::string::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string::npos || token.find('.', d2 + 1) != std::string::npos || d2 + 1 == token.size())
    throw IdTokenError("The ID token is not a signed JWT");
  json header = decode_part(token.substr(0, d1), "header");
  std::string alg = header.value("alg", json()).is_string() ? header["alg"].get<std::string>() : "";
  const EVP_MD* md = digest_for(alg);
  if (!md) throw IdTokenError("The ID token is signed with " + (alg.empty() ? std::string("no algorithm") : alg) +
                              "; only RS256, RS384 and RS512 are accepted");
  auto signature = base64url_decode(token.substr(d2 + 1));
  if (!signature) throw IdTokenError("The ID token's signature is not base64url");

  auto keys = candidate_keys(jwks, header, alg);
  // Kept apart from a failed signature, because fetching the key set again can help here; a
  // signature that fails against a matching key is a plain IdTokenError.
  if (keys.empty()) throw UnknownSigningKey("The provider publishes no key that matches the ID token's signing key");
  // The signature covers the encoded text "header.payload" as sent, so the raw bytes are used and
  // not the decoded JSON.
  const std::string signed_part = token.substr(0, d2);
  bool verified = false;
  for (const json* k : keys) {
    Pkey key = rsa_key(*k);
    if (key && signature_holds(key.get(), md, signed_part, *signature)) {
      verified = true;
      break;
    }
  }
  if (!verified) throw IdTokenError("The ID token's signature does not verify against the provider's keys");

  json claims = decode_part(token.substr(d1 + 1, d2 - d1 - 1), "payload");
  if (claims.value("iss", json()) != expect.issuer) throw IdTokenError("The ID token was issued by another issuer");
  const json& aud = claims.contains("aud") ? claims["aud"] : json();
  bool audience = aud.is_string() ? aud == expect.client_id
                  : aud.is_array() ? std::find(aud.begin(), aud.end(), json(expect.client_id)) != aud.end()
                                   : false;
  if (!audience) throw IdTokenError("The ID token is meant for another client (audience)");
  // Without azp a list of several audiences is refused: ["a"] passes for client "a", ["a","b"]
  // does not.
  if (claims.contains("azp") ? claims["azp"] != expect.client_id : aud.is_array() && aud.size() > 1)
    throw IdTokenError("The ID token is meant for another client (authorized party)");
  // Claims count seconds, now_ms milliseconds. With now_ms 1,000,000 and a skew of 120, now is
  // 1000: an exp of 900 still passes (1000 <= 1020), 870 does not (1000 > 990), and an iat of 1130
  // is refused as later than 1120.
  const double now = static_cast<double>(expect.now_ms) / 1000.0, skew = static_cast<double>(expect.skew_seconds);
  auto exp = number_claim(claims, "exp"), iat = number_claim(claims, "iat"), nbf = number_claim(claims, "nbf");
  if (!exp || !iat) throw IdTokenError("The ID token has no expiry or issue time");
  if (now > *exp + skew) throw IdTokenError("The ID token has expired");
  if (*iat > now + skew) throw IdTokenError("The ID token was issued in the future");
  if (nbf && *nbf > now + skew) throw IdTokenError("The ID token is not valid yet");
  if (!claims.contains("nonce") || !claims["nonce"].is_string() || !same_text(claims["nonce"].get<std::string>(), expect.nonce))
    throw IdTokenError("The ID token does not belong to this sign-in (nonce)");
  // The account lookup reads sub as text without checking again, so this check must stay.
  if (!claims.contains("sub") || !claims["sub"].is_string() || claims["sub"].get<std::string>().empty())
    throw IdTokenError("The ID token names no subject");
  return claims;
}

}  // namespace vesk
