// ID tokens of the sign-in provider: header and claims as any text, a key set as any JSON, and the
// signature either made for real with a key of the set (so every claim check is reached) or any bytes.
// A token that passes must carry exactly the issuer, audience, nonce and times it was checked against.
//
// Input: first byte (bit 0: sign for real), then header text, claims text, key set text and raw
// signature, separated by lines "@@".
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "auth/id_token.h"
#include "core/crypto.h"
#include "parts.h"
#include "signing_key.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool sign = data[0] & 1;
  auto parts = fuzz::split_parts(data + 1, size - 1, 4);
  const std::string& header = parts[0];
  const std::string& claims = parts[1];

  json jwks = json::parse(parts[2], nullptr, false);
  if (sign) {
    if (!jwks.is_object()) jwks = json::object();
    if (!jwks.contains("keys") || !jwks["keys"].is_array()) jwks["keys"] = json::array();
    jwks["keys"].push_back(fuzz::signing_key().jwk());
  }
  std::string input = base64url_encode(header) + "." + base64url_encode(claims);
  std::string signature = parts[3];
  if (sign) {
    json h = json::parse(header, nullptr, false);
    std::string alg = h.is_object() && h.value("alg", json()).is_string() ? h["alg"].get<std::string>() : "";
    const EVP_MD* md = alg == "RS384" ? EVP_sha384() : alg == "RS512" ? EVP_sha512() : EVP_sha256();
    signature = fuzz::signing_key().sign(input, md);
  }
  std::string token = input + "." + base64url_encode(signature);
  if (data[0] & 2) token = parts[3];  // the whole token as it came

  IdTokenExpectations expect{"https://idp.test", "vesk-app", "n-1", 1'700'000'000'000, 120};
  json got;
  try {
    got = verify_id_token(token, jwks, expect);
  } catch (const IdTokenError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
    return 0;
  }
  // Accepted: every claim it was checked against holds.
  if (got.value("iss", json()) != expect.issuer || got.value("nonce", json()) != expect.nonce) __builtin_trap();
  const json aud = got.value("aud", json());
  bool audience = aud == json(expect.client_id) ||
                  (aud.is_array() && std::find(aud.begin(), aud.end(), json(expect.client_id)) != aud.end());
  if (!audience || !got["exp"].is_number() || got["exp"].get<double>() + 120 < 1'700'000'000.0) __builtin_trap();
  if (!got.value("sub", json()).is_string() || got["sub"].get<std::string>().empty()) __builtin_trap();
  return 0;
}
