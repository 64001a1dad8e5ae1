#pragma once
#include <map>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;
struct OidcSession;

// Organisation sign-in against the OpenID Connect provider configured in the settings: the
// authorization-code flow with PKCE (S256), state and nonce, completed on this server's callback.

inline constexpr const char* kOidcProviderId = "oidc";
inline constexpr const char* kOidcCallbackPath = "/api/v1/auth/oidc/callback";

struct OidcProviderInfo {
  std::string id, name;
};

// The configured provider: OpenID Connect sign-in is on and has an issuer and a client id.
std::optional<OidcProviderInfo> configured_oidc_provider(Services& s);

// Prepares a sign-in session: runs discovery (cached), draws state, nonce and the PKCE verifier into
// `session` and answers the provider's authorization address. `base_url` is this server's address as
// people's browsers reach it. 502 with a readable text when the provider cannot be used.
std::string begin_oidc_sign_in(Services& s, const std::string& base_url, OidcSession& session);

// What the browser that came back from the provider is shown.
struct OidcCallbackPage {
  int status = 200;
  std::string heading, text;
};

// Handles the provider's redirect (its query parameters): exchanges the code, checks the ID token,
// finds or creates the account, and ends the waiting session as done or as failed with the reason.
OidcCallbackPage complete_oidc_callback(Services& s, const std::map<std::string, std::string>& query);

}  // namespace vesk
