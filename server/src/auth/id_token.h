#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "http/http_types.h"

namespace vesk {

// Checking what an OpenID Connect provider signs: a JWS in compact form, signed by a key of the
// provider's published key set with RSA (RS256, RS384, RS512), RSA-PSS (PS256, PS384, PS512) or ECDSA
// (ES256 on P-256, ES384 on P-384, ES512 on P-521). Unsigned tokens and shared-secret algorithms are
// refused: a client secret is not a key anyone else may sign with on the provider's behalf.

// Why a token was refused; the text names the failed check and carries nothing of the token.
struct IdTokenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// No key of the set matches the token's key id: the caller may fetch the key set again (the provider
// may have rotated its keys) and retry once.
struct UnknownSigningKey : IdTokenError {
  using IdTokenError::IdTokenError;
};

// The payload of a signed JWT once its signature holds against one of the set's keys. `what` names the
// token in the texts of the errors ("ID token", "user information").
json verify_signed_jwt(const std::string& token, const json& jwks, const std::string& what);

// Whether an `aud` claim (one text or a list) names the client.
bool names_audience(const json& aud, const std::string& client_id);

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
