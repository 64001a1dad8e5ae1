/*
 * Verifies signed JWTs against a provider's published JWK set and, for ID tokens, checks that the
 * claims belong to this sign-in. Control runs from the token's header to an entry in a fixed
 * algorithm table, from there to the keys that fit it, and then to OpenSSL for the signature. The
 * payload is decoded only after a signature has verified, and the claim checks work on that
 * result. Refusals are exceptions with a readable text, while the key and signature helpers report
 * failure by an empty result or false. OpenSSL objects are held in owning pointers, so early
 * returns release them.
 */
#include "auth/id_token.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/crypto.h"

namespace vesk {
namespace {

// Checked before any decoding, which bounds the work a single token can cause.
constexpr size_t kMaxTokenBytes = 64 * 1024;
constexpr int kMinModulusBits = 2048;

// Turns an OpenSSL free function into a deleter type. The function is a template argument, so the
// pointer carries no extra state.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

json decode_part(const std::string& part, const std::string& what, const char* which) {
  auto raw = base64url_decode(part);
  if (!raw) throw IdTokenError("The " + what + "'s " + which + " is not base64url");
  // With exceptions switched off, a parse failure gives a discarded value. That is not an object
  // either, so broken JSON and JSON of another type end in the same error.
  json v = json::parse(*raw, nullptr, false);
  if (!v.is_object()) throw IdTokenError("The " + what + "'s " + which + " is not a JSON object");
  return v;
}

// A header's algorithm name as it may be quoted back: short, printable.
std::string shown_alg(const std::string& alg) {
  // Cut first, then cleaned: a name of 20 characters shows its first 16 followed by "...". Spaces
  // fall below 0x21 and also become question marks.
  std::string out = alg.substr(0, 16);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return out + (alg.size() > 16 ? "..." : "");
}

enum class Scheme { Pkcs1, Pss, Ecdsa };

// The signature algorithms taken, and the key each needs.
struct Algorithm {
  const char* name;
  Scheme scheme;
  // A function pointer rather than a digest object, so the table can be constexpr and the digest
  // is fetched when it is needed.
  const EVP_MD* (*digest)();
  const char* curve = nullptr;  // JWK `crv` of an ECDSA key
  size_t coordinate_bytes = 0;  // size of each of R and S, and of the key's x and y
};

// This table is the complete list of what is accepted. "none" and the HMAC algorithms have no
// entry, so a token naming them is refused before any key is looked at. The coordinate size is the
// curve's bit length rounded up to bytes: 521 bits need 66.
constexpr Algorithm kAlgorithms[] = {
    {"RS256", Scheme::Pkcs1, EVP_sha256}, {"RS384", Scheme::Pkcs1, EVP_sha384}, {"RS512", Scheme::Pkcs1, EVP_sha512},
    {"PS256", Scheme::Pss, EVP_sha256},   {"PS384", Scheme::Pss, EVP_sha384},   {"PS512", Scheme::Pss, EVP_sha512},
    {"ES256", Scheme::Ecdsa, EVP_sha256, "P-256", 32}, {"ES384", Scheme::Ecdsa, EVP_sha384, "P-384", 48},
    {"ES512", Scheme::Ecdsa, EVP_sha512, "P-521", 66},
};

const Algorithm* algorithm_named(const std::string& name) {
  for (const auto& a : kAlgorithms)
    if (name == a.name) return &a;
  return nullptr;
}

std::string accepted_algorithms() {
  std::string out;
  for (const auto& a : kAlgorithms) out += (out.empty() ? "" : ", ") + std::string(a.name);
  return out;
}

const char* key_type_for(const Algorithm& a) { return a.scheme == Scheme::Ecdsa ? "EC" : "RSA"; }

// Missing, not a string, not base64url and empty all give the same answer, so callers have one
// failure to handle.
std::optional<std::string> bytes_member(const json& jwk, const char* name) {
  auto it = jwk.find(name);
  if (it == jwk.end() || !it->is_string()) return std::nullopt;
  auto raw = base64url_decode(it->get<std::string>());
  if (!raw || raw->empty()) return std::nullopt;
  return raw;
}

// Reads the bytes as an unsigned big-endian number, the form in which JWK members and the halves
// of a JWS signature arrive.
Bignum bignum_of(const std::string& raw) {
  return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()), nullptr));
}

Pkey public_key_from(const char* type, OSSL_PARAM_BLD* bld) {
  std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>> params(OSSL_PARAM_BLD_to_param(bld));
  std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* key = nullptr;
  // The context must be initialised for import before the parameters are loaded. Only the public
  // part is selected, which is all that verification needs.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  return Pkey(key);
}

using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;

// The public RSA key of a JWK, or nothing when the entry is not a usable RSA signing key.
Pkey rsa_key(const json& jwk) {
  auto n_raw = bytes_member(jwk, "n"), e_raw = bytes_member(jwk, "e");
  if (!n_raw || !e_raw) return nullptr;
  Bignum n = bignum_of(*n_raw), e = bignum_of(*e_raw);
  // Counts significant bits, not bytes, so leading zero bytes cannot make a short modulus pass.
  if (!n || !e || BN_num_bits(n.get()) < kMinModulusBits) return nullptr;
  ParamBuilder bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
    return nullptr;
  return public_key_from("RSA", bld.get());
}

// The public EC key of a JWK on the algorithm's curve, or nothing when the point is not on it.
Pkey ec_key(const json& jwk, const Algorithm& a) {
  auto x = bytes_member(jwk, "x"), y = bytes_member(jwk, "y");
  // Coordinates come at the curve's full length; a shorter one is a malformed key, not a small number.
  if (!x || !y || x->size() != a.coordinate_bytes || y->size() != a.coordinate_bytes) return nullptr;
  // The byte 0x04 marks an uncompressed point, followed by x and then y. For P-256 that makes 1 +
  // 32 + 32 = 65 bytes.
  std::string point = "\x04" + *x + *y;
  ParamBuilder bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, a.curve, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
    return nullptr;
  Pkey key = public_key_from("EC", bld.get());
  if (!key) return nullptr;
  // Importing the key is followed by an explicit check of the public point, and a key that fails
  // it is treated like one that could not be built.
  std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return key;
}

// A JWS carries ECDSA signatures as R and S side by side; OpenSSL reads them DER-encoded.
std::optional<std::string> der_of_ecdsa(const std::string& raw, size_t coordinate_bytes) {
  // Both halves have a fixed length, so ES256 needs exactly 64 bytes, split at 32. Any other
  // length is refused before the split.
  if (raw.size() != 2 * coordinate_bytes) return std::nullopt;
  std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>> sig(ECDSA_SIG_new());
  Bignum r = bignum_of(raw.substr(0, coordinate_bytes)), s = bignum_of(raw.substr(coordinate_bytes));
  // ECDSA_SIG_set0 takes ownership only when it succeeds. Releasing the two numbers earlier would
  // leak them on failure; keeping them after success would free them twice.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return std::nullopt;
  r.release();  // owned by the signature now
  s.release();
  // The first call only measures. The second writes and moves its pointer forward, which is why it
  // gets a separate variable and not the string's own buffer.
  int len = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (len <= 0) return std::nullopt;
  std::string der(static_cast<size_t>(len), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_ECDSA_SIG(sig.get(), &out) != len) return std::nullopt;
  return der;
}

bool signature_holds(EVP_PKEY* key, const Algorithm& a, const std::string& signed_part, const std::string& signature) {
  std::string sig = signature;
  if (a.scheme == Scheme::Ecdsa) {
    auto der = der_of_ecdsa(signature, a.coordinate_bytes);
    if (!der) return false;
    sig = *der;
  }
  std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
  // Set by EVP_DigestVerifyInit and owned by the digest context, so it must not be freed here.
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, a.digest(), nullptr, key) != 1) return false;
  // PSS as JWS fixes it: MGF1 with the message digest, a salt as long as the digest.
  if (a.scheme == Scheme::Pss &&
      (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1 || EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, a.digest()) != 1))
    return false;
  // Only 1 means a match. A mismatch gives 0 and other errors may give a negative number, which a
  // plain truth test would take for success.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

Pkey key_for(const json& jwk, const Algorithm& a) { return a.scheme == Scheme::Ecdsa ? ec_key(jwk, a) : rsa_key(jwk); }

// Whether a published key may check signatures of this algorithm: its type (and curve) fit, and an
// algorithm it is pinned to is this one.
bool key_fits(const json& k, const Algorithm& a) {
  // A missing member is read as null, which equals no key type, so a key without "kty" never fits.
  if (k.value("kty", json()) != key_type_for(a)) return false;
  if (a.curve && k.value("crv", json()) != a.curve) return false;
  // A key without "alg" may serve every algorithm of its type, so one RSA key can check both RS256
  // and PS256.
  return !k.contains("alg") || k["alg"] == a.name;
}

// The signing keys of the set the header can mean: the one with its key id, or, without a key id,
// every key meant for signatures that fits the algorithm.
std::vector<const json*> candidate_keys(const json& jwks, const json& header, const Algorithm& a, const std::string& what) {
  // The result points into the given key set, which must outlive it and stay unchanged while it is
  // used.
  std::vector<const json*> out;
  if (!jwks.is_object() || !jwks.contains("keys") || !jwks["keys"].is_array()) return out;
  const bool has_kid = header.contains("kid") && header["kid"].is_string();
  bool named_but_unfit = false;
  for (const auto& k : jwks["keys"]) {
    if (!k.is_object()) continue;
    // A key that does not state its use is kept; only one stating another use, such as encryption,
    // is passed over.
    if (k.contains("use") && k["use"] != "sig") continue;
    if (has_kid && k.value("kid", json()) != header["kid"]) continue;
    if (!key_fits(k, a)) {
      // Recorded only when the header names a key id. Without one, keys of another type are
      // expected in the set and are simply skipped.
      named_but_unfit = named_but_unfit || has_kid;
      continue;
    }
    out.push_back(&k);
  }
  // The key the token names exists but is of another kind: a token claiming another algorithm than
  // its key's is refused outright, never tried against a key it was not made for.
  if (out.empty() && named_but_unfit)
    throw IdTokenError("The " + what + " claims the algorithm " + a.name + ", which its signing key is not for");
  return out;
}

// A claim that is absent, not a number or not finite counts as missing. Fractions are kept, since
// the times are compared as doubles.
std::optional<double> number_claim(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
  return it->get<double>();
}

// The comparison takes the same time wherever the contents differ. Lengths are compared first,
// because CRYPTO_memcmp needs equal sizes.
bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The audience may be one string or an array holding the client id among others; anything else,
// including a missing claim, names nobody.
bool names_audience(const json& aud, const std::string& client_id) {
  return aud.is_string() ? aud == client_id
         : aud.is_array() ? std::find(aud.begin(), aud.end(), json(client_id)) != aud.end()
                          : false;
}

json verify_signed_jwt(const std::string& token, const json& jwks, const std::string& what) {
  if (token.empty() || token.size() > kMaxTokenBytes) throw IdTokenError("The " + what + " is missing or too large");
  // Four dots mean five parts, the compact form of an encrypted token. It is caught here so that
  // it gets its own message instead of the general one below.
  if (std::count(token.begin(), token.end(), '.') == 4)
    throw IdTokenError("The " + what + " is encrypted, which is not supported here");
  // For "aa.bb.cc" the dots are at 2 and 5: the header is "aa", the signed part "aa.bb" and the
  // signature "cc". With fewer than two dots d2 is npos; a third dot or an empty signature is
  // refused as well.
  size_t d1 = token.find('.'), d2 = d1 == std::string::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string::npos || token.find('.', d2 + 1) != std::string::npos || d2 + 1 == token.size())
    throw IdTokenError("The " + what + " is not a signed JWT");
  json header = decode_part(token.substr(0, d1), what, "header");
  // A missing or non-text algorithm becomes an empty name, which matches no table entry and is
  // reported as "no algorithm".
  std::string alg = header.value("alg", json()).is_string() ? header["alg"].get<std::string>() : "";
  const Algorithm* a = algorithm_named(alg);
  if (!a)
    throw IdTokenError("The " + what + " is signed with " + (alg.empty() ? std::string("no algorithm") : shown_alg(alg)) +
                       "; only " + accepted_algorithms() + " are accepted");
  auto signature = base64url_decode(token.substr(d2 + 1));
  if (!signature) throw IdTokenError("The " + what + "'s signature is not base64url");

  auto keys = candidate_keys(jwks, header, *a, what);
  // A separate exception type lets a caller tell a key absent from this set from a signature that
  // fails.
  if (keys.empty()) throw UnknownSigningKey("The provider publishes no key that matches the " + what + "'s signing key");
  // The signature covers the encoded text as it arrived, so header and payload are taken from the
  // token and not encoded again.
  const std::string signed_part = token.substr(0, d2);
  bool verified = false;
  // Without a key id several keys may fit, and one match is enough. A key that cannot be built is
  // skipped so that it does not block the others.
  for (const json* k : keys) {
    Pkey key = key_for(*k, *a);
    if (key && signature_holds(key.get(), *a, signed_part, *signature)) {
      verified = true;
      break;
    }
  }
  if (!verified) throw IdTokenError("The " + what + "'s signature does not verify against the provider's keys");
  return decode_part(token.substr(d1 + 1, d2 - d1 - 1), what, "payload");
}

json verify_id_token(const std::string& token, const json& jwks, const IdTokenExpectations& expect) {
  json claims = verify_signed_jwt(token, jwks, "ID token");
  if (claims.value("iss", json()) != expect.issuer) throw IdTokenError("The ID token was issued by another issuer");
  const json& aud = claims.contains("aud") ? claims["aud"] : json();
  if (!names_audience(aud, expect.client_id)) throw IdTokenError("The ID token is meant for another client (audience)");
  // When "azp" is present it must be this client. When it is absent, only an audience array with
  // several entries is refused: ["app"] passes, ["app", "other"] does not.
  if (claims.contains("azp") ? claims["azp"] != expect.client_id : aud.is_array() && aud.size() > 1)
    throw IdTokenError("The ID token is meant for another client (authorized party)");
  // Token times are in seconds while the clock is in milliseconds. The skew widens each limit:
  // with "exp" at 1000 and a skew of 60, the token is accepted up to 1060 and refused after that.
  const double now = static_cast<double>(expect.now_ms) / 1000.0, skew = static_cast<double>(expect.skew_seconds);
  auto exp = number_claim(claims, "exp"), iat = number_claim(claims, "iat"), nbf = number_claim(claims, "nbf");
  // Expiry and issue time are required; "nbf" is checked only when it is there.
  if (!exp || !iat) throw IdTokenError("The ID token has no expiry or issue time");
  if (now > *exp + skew) throw IdTokenError("The ID token has expired");
  if (*iat > now + skew) throw IdTokenError("The ID token was issued in the future");
  if (nbf && *nbf > now + skew) throw IdTokenError("The ID token is not valid yet");
  // The nonce ties the token to the sign-in that asked for it, so a token issued for another
  // sign-in is refused even when its signature is valid.
  if (!claims.contains("nonce") || !claims["nonce"].is_string() || !same_text(claims["nonce"].get<std::string>(), expect.nonce))
    throw IdTokenError("The ID token does not belong to this sign-in (nonce)");
  // Callers can rely on "sub" being a non-empty string in the returned claims.
  if (!claims.contains("sub") || !claims["sub"].is_string() || claims["sub"].get<std::string>().empty())
    throw IdTokenError("The ID token names no subject");
  return claims;
}

}  // namespace vesk
