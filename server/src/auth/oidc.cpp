#include "auth/oidc.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "admin/settings_store.h"
#include "audit/audit_log.h"
#include "auth/auth.h"
#include "auth/directory.h"
#include "auth/id_token.h"
#include "core/crypto.h"
#include "core/services.h"
#include "upstream/openai_client.h"

namespace vesk {
namespace {

constexpr int64_t kDocumentTtlMs = 15 * 60 * 1000;  // discovery and key sets are re-read this often
constexpr int64_t kKeyRefetchGapMs = 10 * 1000;     // an unknown key id re-reads the key set at most this often
constexpr int kConnectTimeoutS = 5;
constexpr int kReadTimeoutS = 10;
constexpr size_t kMaxDocumentBytes = 1u << 20;
constexpr size_t kMaxParamBytes = 4096;

// A sign-in that cannot go on; the text is for the person and the administrator and holds no secret.
struct SignInFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// For blank text both searches return npos: the first erase empties the string, and npos + 1 wraps
// to 0, so the second is harmless. Slashes go last, so " a// " becomes "a". Issuers are compared
// in this form.
std::string without_trailing_slashes(std::string v) {
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v;
}

// Text from outside (a provider's error, a claim) made safe to show: one line, short, cut between characters.
std::string shown(const std::string& text, size_t limit = 200) {
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the loop steps back to where the
  // character starts. If a two-byte character occupies bytes 199 and 200, a limit of 200 cuts at
  // 199 and drops it whole.
  size_t cut = std::min(limit, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out = text.substr(0, cut);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return cut < text.size() ? out + "…" : out;
}

struct Reply {
  int status = 0;  // 0: no answer
  std::string body, error;
  std::string media_type;  // of the answer's Content-Type, lower case, without parameters
};

struct SplitUrl {
  std::string origin, target;  // "https://host:port" and "/path?query"
};

std::optional<SplitUrl> split_url(const std::string& url) {
  // An "@" in the host part, a "#" or white space makes the match fail, so addresses with user
  // info or a fragment are refused.
  static const std::regex re(R"(^(https?)://([^/?#\s@]+)([^#\s]*)$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(url, m, re)) return std::nullopt;
  std::string scheme = m[1].str();
  for (auto& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string target = m[3].str();
  if (target.empty() || target[0] != '/') target = "/" + target;
  return SplitUrl{scheme + "://" + m[2].str(), target};
}

// One call to the provider with bounded waits; the answer's body is capped.
Reply call(const std::string& method, const std::string& url, const std::string& form, const httplib::Headers& headers = {}) {
  Reply out;
  auto parts = split_url(url);
  if (!parts) {
    out.error = "the address " + shown(url, 120) + " is not an http:// or https:// address";
    return out;
  }
  httplib::Client client(parts->origin);
  client.set_connection_timeout(kConnectTimeoutS, 0);
  client.set_read_timeout(kReadTimeoutS, 0);
  client.set_write_timeout(kReadTimeoutS, 0);
  client.set_follow_location(false);
  httplib::Request req;
  req.method = method;
  req.path = parts->target;
  req.headers = headers;
  if (!req.headers.count("Accept")) req.headers.emplace("Accept", "application/json");
  if (method == "POST") {
    req.body = form;
    req.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  }
  req.response_handler = [&](const httplib::Response& res) {
    out.status = res.status;
    std::string type = res.get_header_value("Content-Type");
    type = type.substr(0, type.find(';'));
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    for (auto& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    out.media_type = type;
    return true;
  };
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (out.body.size() + n > kMaxDocumentBytes) return false;
    out.body.append(data, n);
    return true;
  };
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  if (!client.send(req, res, err)) {
    out.status = 0;
    switch (err) {
      case httplib::Error::Connection: out.error = "cannot connect to " + parts->origin; break;
      case httplib::Error::Read: out.error = "no answer from " + parts->origin + " in time"; break;
      case httplib::Error::SSLConnection: out.error = "the TLS connection to " + parts->origin + " failed"; break;
      case httplib::Error::SSLServerVerification: out.error = "the certificate of " + parts->origin + " is not trusted"; break;
      case httplib::Error::Canceled: out.error = "the answer of " + parts->origin + " is too large"; break;
      default: out.error = "the request to " + parts->origin + " failed (" + httplib::to_string(err) + ")";
    }
  }
  return out;
}

// A JSON document from the provider, from the cache while it is fresh (or younger than `fresh_ms`).
json provider_document(Services& s, const std::string& url, const char* what, int64_t fresh_ms = kDocumentTtlMs) {
  {
    // The lock covers the lookup and is taken again for the store, so a slow provider does not
    // hold up other users of the mutex. Two callers may therefore fetch the same document at once,
    // and the later store wins. Failures throw before the store and are not cached.
    std::lock_guard lock(s.mem_mutex);
    auto it = s.idp_documents.find(url);
    if (it != s.idp_documents.end() && s.now() - it->second.fetched_ms < fresh_ms) return it->second.body;
  }
  Reply r = call("GET", url, "");
  if (r.status == 0) throw SignInFailure("The sign-in provider cannot be reached: " + r.error + ".");
  if (r.status != 200)
    throw SignInFailure(std::string("The sign-in provider answered its ") + what + " with status " + std::to_string(r.status) + ".");
  json doc = json::parse(r.body, nullptr, false);
  if (!doc.is_object()) throw SignInFailure(std::string("The sign-in provider's ") + what + " is not a JSON object.");
  std::lock_guard lock(s.mem_mutex);
  s.idp_documents[url] = FetchedDocument{doc, s.now()};
  return doc;
}

struct Discovery {
  std::string issuer, authorization_endpoint, token_endpoint, jwks_uri;
  std::string userinfo_endpoint;  // empty when the provider offers none
  json auth_methods;  // token_endpoint_auth_methods_supported, when given
};

Discovery discover(Services& s, const std::string& configured_issuer) {
  json doc = provider_document(s, configured_issuer + "/.well-known/openid-configuration", "discovery request");
  Discovery d;
  auto text = [&](const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string() || !split_url(it->get<std::string>()))
      throw SignInFailure(std::string("The sign-in provider's discovery document has no usable ") + key + ".");
    return it->get<std::string>();
  };
  d.issuer = text("issuer");
  // The document must describe the issuer it was asked about, or tokens could come from anyone it names.
  if (without_trailing_slashes(d.issuer) != configured_issuer)
    throw SignInFailure("The sign-in provider describes the issuer " + shown(d.issuer, 120) + ", not the configured one.");
  d.authorization_endpoint = text("authorization_endpoint");
  d.token_endpoint = text("token_endpoint");
  d.jwks_uri = text("jwks_uri");
  if (doc.contains("userinfo_endpoint")) d.userinfo_endpoint = text("userinfo_endpoint");
  d.auth_methods = doc.value("token_endpoint_auth_methods_supported", json());
  return d;
}

// Bytes outside the unreserved set become "%" and two hex digits, high half first: "/" is 0x2F and
// gives "%2F". The loop variable is unsigned so that bytes above 0x7F give valid indexes into hex.
std::string url_encoded(const std::string& v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string form_of(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + url_encoded(v);
  return out;
}

// Without the openid scope a provider need not return an ID token. "email profile" becomes "openid
// email profile", blank text becomes "openid", and a list that already has it keeps its order.
std::string scopes_with_openid(const std::string& configured) {
  std::string scopes;
  bool openid = false;
  std::istringstream words(configured);
  for (std::string w; words >> w;) {
    openid = openid || w == "openid";
    scopes += (scopes.empty() ? "" : " ") + w;
  }
  return openid ? scopes : "openid" + std::string(scopes.empty() ? "" : " ") + scopes;
}

// A JWT the provider signed, checked against its key set; a key id the set does not know yet has the
// set read again (the provider may have rotated its keys) before the JWT is refused.
json verified_with_provider_keys(Services& s, const Discovery& d, const std::function<json(const json&)>& verify) {
  try {
    try {
      return verify(provider_document(s, d.jwks_uri, "key set request"));
    } catch (const UnknownSigningKey&) {
      return verify(provider_document(s, d.jwks_uri, "key set request", kKeyRefetchGapMs));
    }
  } catch (const IdTokenError& e) {
    throw SignInFailure(std::string(e.what()) + ".");
  }
}

struct Redeemed {
  json claims;               // of the checked ID token
  std::string access_token;  // empty when the provider gave none
};

// The ID token of a code, checked for real, and the access token that came with it.
Redeemed redeem_code(Services& s, const OidcSession& session, const Discovery& d, const std::string& code) {
  const std::string secret = setting_text(s, "sso_oidc_client_secret");
  std::vector<std::pair<std::string, std::string>> fields = {
      {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", session.redirect_uri},
      {"code_verifier", session.code_verifier}, {"client_id", session.client_id}};
  httplib::Headers headers;
  if (!secret.empty()) {
    // Basic authentication is every provider's default; the secret goes in the body only for a provider
    // that offers nothing else.
    auto offers = [&](const char* m) {
      return d.auth_methods.is_array() && std::find(d.auth_methods.begin(), d.auth_methods.end(), json(m)) != d.auth_methods.end();
    };
    if (offers("client_secret_post") && !offers("client_secret_basic")) fields.emplace_back("client_secret", secret);
    else headers.insert(httplib::make_basic_authentication_header(url_encoded(session.client_id), url_encoded(secret)));
  }
  Reply r = call("POST", d.token_endpoint, form_of(fields), headers);
  if (r.status == 0) throw SignInFailure("The sign-in provider cannot be reached: " + r.error + ".");
  json answer = json::parse(r.body, nullptr, false);
  if (r.status != 200) {
    std::string why = "status " + std::to_string(r.status);
    if (answer.is_object() && answer.value("error", json()).is_string()) {
      why = answer["error"].get<std::string>();
      if (answer.value("error_description", json()).is_string()) why += " — " + answer["error_description"].get<std::string>();
    }
    // A provider may quote what it was sent; the secret never reaches a page or the audit log.
    throw SignInFailure("The sign-in provider refused the code: " + shown(scrub_secret(why, secret)) + ".");
  }
  if (!answer.is_object() || !answer.value("id_token", json()).is_string())
    throw SignInFailure("The sign-in provider answered without an ID token.");
  IdTokenExpectations expect{session.issuer, session.client_id, session.nonce, s.now()};
  const std::string token = answer["id_token"];
  Redeemed out;
  out.claims = verified_with_provider_keys(s, d, [&](const json& keys) { return verify_id_token(token, keys, expect); });
  if (answer.value("access_token", json()).is_string()) out.access_token = answer["access_token"];
  return out;
}

// The person's claims as the UserInfo endpoint gives them, as JSON or as a JWT the provider signed,
// and only when they are about the person of the ID token.
json user_info(Services& s, const OidcSession& session, const Discovery& d, const std::string& access_token, const std::string& subject) {
  // A bearer token is a short run of token characters; anything else would be sent as more than a token.
  static const std::regex bearer(R"([A-Za-z0-9._~+/-]+=*)");
  if (access_token.size() > kMaxParamBytes || !std::regex_match(access_token, bearer))
    throw SignInFailure("The sign-in provider gave an access token that cannot be used.");
  httplib::Headers headers{{"Authorization", "Bearer " + access_token}, {"Accept", "application/json, application/jwt"}};
  Reply r = call("GET", d.userinfo_endpoint, "", headers);
  if (r.status == 0) throw SignInFailure("The sign-in provider cannot be reached: " + r.error + ".");
  if (r.status != 200) {
    std::string why = "status " + std::to_string(r.status);
    json answer = json::parse(r.body, nullptr, false);
    if (answer.is_object() && answer.value("error", json()).is_string()) why += ", " + answer["error"].get<std::string>();
    throw SignInFailure("The sign-in provider did not give the person's details (" + shown(scrub_secret(why, access_token)) + ").");
  }
  json info;
  if (r.media_type == "application/json") {
    info = json::parse(r.body, nullptr, false);
  } else if (r.media_type == "application/jwt") {
    std::string jwt = r.body;
    jwt.erase(jwt.find_last_not_of(" \t\r\n") + 1);
    info = verified_with_provider_keys(s, d, [&](const json& keys) { return verify_signed_jwt(jwt, keys, "user information"); });
    // A signed answer that says who issued it and for whom must name this provider and this client.
    if (info.contains("iss") && info["iss"] != session.issuer)
      throw SignInFailure("The sign-in provider's user information was issued by another issuer.");
    if (info.contains("aud") && !names_audience(info["aud"], session.client_id))
      throw SignInFailure("The sign-in provider's user information is meant for another client (audience).");
  } else {
    throw SignInFailure("The sign-in provider sent the person's details as " +
                        (r.media_type.empty() ? std::string("untyped data") : shown(r.media_type, 60)) +
                        ", which is neither JSON nor a signed JWT.");
  }
  if (!info.is_object()) throw SignInFailure("The sign-in provider's user information is not a JSON object.");
  // Details about anyone else than the person the ID token names are never used.
  if (info.value("sub", json()) != subject)
    throw SignInFailure("The sign-in provider's user information is about another person than its ID token (sub).");
  return info;
}

// The claim of that name. A name with dots reaches into nested objects ("realm_access.roles") when no
// claim has the whole name.
const json* claim_at(const json& claims, const std::string& claim) {
  if (claim.empty()) return nullptr;
  if (claims.contains(claim)) return &claims[claim];
  const json* at = &claims;
  std::istringstream parts(claim);
  for (std::string part; at && std::getline(parts, part, '.');)
    at = at->is_object() && at->contains(part) ? &(*at)[part] : nullptr;
  return at;
}

// The claim's groups: a list of texts or one text.
std::vector<std::string> groups_of(const json& claims, const std::string& claim) {
  const json* v = claim_at(claims, claim);
  std::vector<std::string> out;
  if (!v) return out;
  if (v->is_string()) out.push_back(v->get<std::string>());
  if (v->is_array())
    for (const auto& g : *v)
      if (g.is_string()) out.push_back(g.get<std::string>());
  return out;
}

std::string claim_text(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_string()) return {};
  std::string v = *it;
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  return v;
}

// The person's claims: the ID token's, and where it leaves out what the account is made from (a
// conformant provider gives profile, e-mail and group claims through UserInfo only), the UserInfo
// endpoint's. The ID token's own claims stand; UserInfo adds the ones it lacks.
json person_claims(Services& s, const OidcSession& session, const Discovery& d, const Redeemed& got) {
  const std::string group_claim = setting_text(s, "sso_oidc_group_claim");
  bool complete = !claim_text(got.claims, "preferred_username").empty() && !claim_text(got.claims, "name").empty() &&
                  !claim_text(got.claims, "email").empty() && (group_claim.empty() || claim_at(got.claims, group_claim));
  if (complete || d.userinfo_endpoint.empty()) return got.claims;
  if (got.access_token.empty()) throw SignInFailure("The sign-in provider gave no access token to read the person's details with.");
  json claims = got.claims;
  const json info = user_info(s, session, d, got.access_token, got.claims["sub"]);
  for (const auto& [name, value] : info.items())
    if (!claims.contains(name)) claims[name] = value;
  return claims;
}

// The account the verified person signs in to, found by the identity bound to it or by user name,
// or made now when the settings allow. Returns the user id.
std::string account_for(Services& s, const std::string& issuer, const json& claims) {
  const std::string subject = claims["sub"];
  std::string username = claim_text(claims, "preferred_username");
  if (username.empty()) username = claim_text(claims, "email");
  if (username.empty()) username = subject;
  if (username.size() > 100 || std::any_of(username.begin(), username.end(), [](unsigned char c) { return c < 0x20; }))
    throw SignInFailure("The provider's user name cannot be used for an account here.");
  const std::string display_name = claim_text(claims, "name"), email = claim_text(claims, "email");

  auto role = mapped_role(setting(s, "sso_oidc_role_map"), groups_of(claims, setting_text(s, "sso_oidc_group_claim")));
  if (role && !s.db.one("SELECT id FROM roles WHERE id = ?", {*role})) role.reset();  // a map naming a deleted role

  const char* columns = "SELECT id, username, password_hash, locked_until, is_active, must_change_password FROM users ";
  auto row = s.db.one(std::string(columns) + "WHERE id = (SELECT user_id FROM external_identities WHERE issuer = ? AND subject = ?)",
                      {issuer, subject});
  if (!row) {
    row = s.db.one(std::string(columns) + "WHERE username = ?", {username});
    // A name reused at the provider for someone else does not reach the account of the first holder.
    if (row && s.db.one("SELECT 1 AS x FROM external_identities WHERE issuer = ? AND user_id = ?", {issuer, (*row)["id"].get<std::string>()}))
      throw SignInFailure("The account " + shown(username, 100) + " belongs to another person at the sign-in provider.");
    // A user name is only a claim of the provider: it never opens an administrator's account, which
    // signs in with its own password (the way back in when the provider is misconfigured).
    if (row && s.db.one("SELECT 1 AS x FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND r.is_admin = 1",
                        {(*row)["id"].get<std::string>()}))
      throw SignInFailure("The administrator account " + shown(username, 100) + " signs in with its password, not through the provider.");
  }
  if (row) {
    const std::string id = (*row)["id"].get<std::string>();
    if ((*row)["locked_until"].is_number() && (*row)["locked_until"].get<int64_t>() > s.now())
      throw SignInFailure("This account is temporarily locked after too many failed sign-ins.");
    if ((*row)["is_active"] == 0) throw SignInFailure("This account is disabled.");
    if ((*row)["must_change_password"] != 0)
      throw SignInFailure("This account must change its password first; sign in with the password form.");
    // Accounts the provider made stay in step with it; an account with a local password keeps the role
    // an administrator gave it, so no group at the provider can raise it.
    if ((*row)["password_hash"].get<std::string>().empty())
      s.db.exec("UPDATE users SET display_name = CASE WHEN ? = '' THEN display_name ELSE ? END, "
                "email = CASE WHEN ? = '' THEN email ELSE ? END, role_id = COALESCE(?, role_id) WHERE id = ?",
                {display_name, display_name, email, email, role ? SqlValue(*role) : SqlValue(nullptr), id});
    s.db.exec("INSERT OR IGNORE INTO external_identities (issuer, subject, user_id) VALUES (?, ?, ?)", {issuer, subject, id});
    return id;
  }
  if (setting(s, "sso_oidc_auto_provision") != true)
    throw SignInFailure("There is no account here for " + shown(username, 100) + "; ask an administrator to create one.");
  if (!role) role = default_sign_in_role(s);
  if (!role) throw SignInFailure("There is no role for new accounts; ask an administrator.");
  std::string id = new_id("user");
  s.db.transaction([&] {
    s.db.exec("INSERT INTO users (id, username, display_name, email, role_id, password_hash, created_at) VALUES (?, ?, ?, ?, ?, '', ?)",
              {id, username, display_name.empty() ? username : display_name, email, *role, s.now_iso()});
    s.db.exec("INSERT INTO external_identities (issuer, subject, user_id) VALUES (?, ?, ?)", {issuer, subject, id});
    audit::record(s, audit::Actor{id, username}, "admin.user.create", "Account created at first sign-in through the organisation provider",
                  {{"user_id", id}, {"role_id", *role}, {"method", "oidc"}});
  });
  return id;
}

std::string query_value(const std::map<std::string, std::string>& q, const char* name) {
  auto it = q.find(name);
  return it == q.end() ? std::string() : it->second;
}

// The lock was released during the provider calls, so the session may be gone or already settled
// by now; then nothing changes and the first outcome stands. With a user id the error text is
// ignored.
void end_session(Services& s, const std::string& id, const std::optional<std::string>& user_id, const std::string& error) {
  std::lock_guard lock(s.mem_mutex);
  auto it = s.oidc.find(id);
  if (it == s.oidc.end() || it->second.status != "pending") return;
  if (user_id) {
    it->second.status = "done";
    it->second.user_id = *user_id;
  } else {
    it->second.status = "error";
    it->second.error = error;
  }
}

}  // namespace

std::optional<OidcProviderInfo> configured_oidc_provider(Services& s) {
  if (setting(s, "sso_oidc_enabled") != true) return std::nullopt;
  std::string issuer = without_trailing_slashes(setting_text(s, "sso_oidc_issuer"));
  std::string client_id = setting_text(s, "sso_oidc_client_id");
  if (issuer.empty() || client_id.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  std::string name = setting_text(s, "sso_oidc_name");
  if (name.find_first_not_of(" \t") == std::string::npos) {
    auto parts = split_url(issuer);
    // find gives the start of "://", so adding 3 skips it and leaves the host and any port as the
    // name.
    name = parts ? parts->origin.substr(parts->origin.find("://") + 3) : issuer;
  }
  return OidcProviderInfo{kOidcProviderId, name};
}

// Fills the protocol fields of the caller's session but does not put it into s.oidc. The callback
// searches there and also reads provider_id, status and expires_ms, which are not set here. If
// discovery fails, the session is left untouched and the caller gets a 502.
std::string begin_oidc_sign_in(Services& s, const std::string& base_url, OidcSession& session) {
  const std::string issuer = without_trailing_slashes(setting_text(s, "sso_oidc_issuer"));
  Discovery d;
  try {
    d = discover(s, issuer);
  } catch (const SignInFailure& e) {
    throw HttpError(502, e.what());
  }
  // Each value ties a different step together: state finds the session in the callback, nonce must
  // come back inside the ID token, and code_verifier goes to the token endpoint, while the
  // browser's address carries its SHA-256 hash.
  session.state = random_token(24);
  session.nonce = random_token(24);
  session.code_verifier = random_token(48);
  session.redirect_uri = base_url + kOidcCallbackPath;
  session.issuer = d.issuer;
  session.client_id = setting_text(s, "sso_oidc_client_id");
  std::string query = form_of({{"response_type", "code"},
                               {"client_id", session.client_id},
                               {"redirect_uri", session.redirect_uri},
                               {"scope", scopes_with_openid(setting_text(s, "sso_oidc_scopes"))},
                               {"state", session.state},
                               {"nonce", session.nonce},
                               {"code_challenge", base64url_encode(sha256_bytes(session.code_verifier))},
                               {"code_challenge_method", "S256"}});
  return d.authorization_endpoint + (d.authorization_endpoint.find('?') == std::string::npos ? "?" : "&") + query;
}

OidcCallbackPage complete_oidc_callback(Services& s, const std::map<std::string, std::string>& query) {
  const OidcCallbackPage stale{400, "This sign-in request is no longer valid", "Start again from Brivan."};
  const std::string state = query_value(query, "state");
  if (state.empty() || state.size() > kMaxParamBytes) return stale;
  std::string session_id;
  OidcSession session;
  {
    std::lock_guard lock(s.mem_mutex);
    for (auto& [id, candidate] : s.oidc) {
      if (candidate.provider_id != kOidcProviderId || candidate.state.empty() || candidate.state.size() != state.size() ||
          CRYPTO_memcmp(candidate.state.data(), state.data(), state.size()) != 0)
        continue;
      candidate.state.clear();  // spent: the same callback a second time finds nothing
      if (candidate.status != "pending") return stale;
      if (candidate.expires_ms <= s.now()) {
        candidate.status = "error";
        candidate.error = "The sign-in request expired.";
        return stale;
      }
      session_id = id;
      session = candidate;
      break;
    }
  }
  if (session_id.empty()) return stale;

  try {
    // A provider that names itself in its answer must name the one this sign-in went to, so that an
    // answer meant for another provider is never taken for this one's.
    if (query.count("iss") && query_value(query, "iss") != session.issuer)
      throw SignInFailure("The sign-in answer came from another provider than the one this sign-in went to.");
    if (!query_value(query, "error").empty()) {
      std::string why = query_value(query, "error");
      if (auto d = query_value(query, "error_description"); !d.empty()) why += " — " + d;
      throw SignInFailure("The sign-in provider did not sign you in: " + shown(why) + ".");
    }
    const std::string code = query_value(query, "code");
    if (code.empty() || code.size() > kMaxParamBytes) throw SignInFailure("The sign-in provider sent no authorization code.");
    // The settings may have changed while the person was at the provider.
    auto provider = configured_oidc_provider(s);
    const std::string issuer = without_trailing_slashes(setting_text(s, "sso_oidc_issuer"));
    if (!provider || setting_text(s, "sso_oidc_client_id") != session.client_id || without_trailing_slashes(session.issuer) != issuer)
      throw SignInFailure("The organisation sign-in settings changed during the sign-in; start again.");
    Discovery d = discover(s, issuer);
    json claims = person_claims(s, session, d, redeem_code(s, session, d, code));
    std::string user_id = account_for(s, session.issuer, claims);
    end_session(s, session_id, user_id, "");
    return {200, "Signed in", "You can close this window and return to Brivan."};
  } catch (const SignInFailure& e) {
    end_session(s, session_id, std::nullopt, e.what());
    audit::record(s, audit::Actor::system(), "login_failed", "Organisation sign-in refused",
                  {{"method", "oidc"}, {"reason", e.what()}});
    return {400, "Sign-in failed", std::string(e.what()) + " Return to Brivan to try again."};
  } catch (const std::exception& e) {
    // Whatever else went wrong (a malformed answer, storage trouble), the app stops waiting.
    std::fprintf(stderr, "organisation sign-in failed: %s\n", e.what());
    end_session(s, session_id, std::nullopt, "The sign-in could not be completed; try again.");
    return {500, "Sign-in failed", "The sign-in could not be completed. Return to Brivan to try again."};
  }
}

}  // namespace vesk
