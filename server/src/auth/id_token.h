#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Checking an OpenID Connect ID token: a JWS in compact form, signed with RSA (RS256, RS384, RS512)
// by a key of the provider's published key set.

// Why a token was refused; the text names the failed check and carries nothing of the token.
struct IdTokenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// No key of the set matches the token's key id: the caller may fetch the key set again (the provider
// may have rotated its keys) and retry once.
struct UnknownSigningKey : IdTokenError {
  using IdTokenError::IdTokenError;
};

struct IdTokenExpectations {
  std::string issuer;     // `iss` must be exactly this
  std::string client_id;  // must be in `aud`; `azp`, when present, must be this
  std::string nonce;      // `nonce` must be exactly this
  int64_t now_ms = 0;
  int64_t skew_seconds = 120;  // clock difference tolerated on `exp`, `iat` and `nbf`
};

// The token's claims once the signature (against `jwks`, a JWK set) and every claim check passed.
json verify_id_token(const std::string& token, const json& jwks, const IdTokenExpectations& expect);

}  // namespace vesk
