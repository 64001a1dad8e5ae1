// Organisation sign-in against a real OpenID Connect flow: a fake identity provider on a loopback port
// (discovery, an authorization endpoint that sends the browser back with a code, a token endpoint that
// checks PKCE and the client secret, a key set), signing its ID tokens with an RSA key made here.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <functional>
#include <mutex>

#include "core/crypto.h"
#include "harness.h"

namespace vesk::test {
namespace {

constexpr const char* kClientId = "vesk-app";
constexpr const char* kSecret = "s3cr3t-client-value";

// An RSA signing key made at test time.
class SigningKey {
 public:
  explicit SigningKey(std::string kid) : kid_(std::move(kid)), key_(EVP_RSA_gen(2048)) {
    if (!key_) throw std::runtime_error("no RSA key");
  }
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  json jwk() const {
    return {{"kty", "RSA"}, {"use", "sig"}, {"alg", "RS256"}, {"kid", kid_}, {"n", member(OSSL_PKEY_PARAM_RSA_N)},
            {"e", member(OSSL_PKEY_PARAM_RSA_E)}};
  }
  std::string sign(const json& claims) const {
    std::string input = base64url_encode(json{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid_}}.dump()) + "." +
                        base64url_encode(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_);
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return input + "." + base64url_encode(sig);
  }

 private:
  std::string member(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key_, name, &bn);
    std::string raw(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(raw.data()));
    BN_free(bn);
    return base64url_encode(raw);
  }
  std::string kid_;
  EVP_PKEY* key_;
};

// Keys take a moment to make; every test signs with the same pair.
const SigningKey& provider_key() {
  static SigningKey key("key-1");
  return key;
}
const SigningKey& forged_key() {  // same key id, different key
  static SigningKey key("key-1");
  return key;
}

// The identity provider. `claims` shapes the next ID token from the one a well-behaved provider issues.
class FakeProvider {
 public:
  FakeProvider() {
    server_.Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(json{{"issuer", issuer},
                           {"authorization_endpoint", issuer + "/authorize"},
                           {"token_endpoint", issuer + "/token"},
                           {"jwks_uri", issuer + "/jwks"},
                           {"token_endpoint_auth_methods_supported", {"client_secret_basic"}}}
                          .dump(),
                      "application/json");
    });
    server_.Get("/jwks", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(json{{"keys", {provider_key().jwk()}}}.dump(), "application/json");
    });
    // Signs the person in at once and sends the browser back with a code.
    server_.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      authorize_request = req.params;
      std::string code = random_token(12);
      codes_[code] = req.params;
      res.status = 302;
      res.set_header("Location", req.get_param_value("redirect_uri") + "?code=" + code + "&state=" + req.get_param_value("state"));
    });
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto refuse = [&](const std::string& error, const std::string& description) {
        res.status = 400;
        res.set_content(json{{"error", error}, {"error_description", description}}.dump(), "application/json");
      };
      auto it = codes_.find(req.get_param_value("code"));
      if (it == codes_.end()) return refuse("invalid_grant", "unknown code");
      auto asked = it->second;
      codes_.erase(it);
      auto param = [&](const char* name) {
        auto p = asked.find(name);
        return p == asked.end() ? std::string() : p->second;
      };
      auto basic = httplib::make_basic_authentication_header(client_id, client_secret);
      if (req.get_header_value("Authorization") != basic.second)
        return refuse("invalid_client", "bad client credentials: " + req.get_header_value("Authorization") + " " + kSecret);
      if (base64url_encode(sha256_bytes(req.get_param_value("code_verifier"))) != param("code_challenge") ||
          param("code_challenge_method") != "S256" || req.get_param_value("redirect_uri") != param("redirect_uri") ||
          req.get_param_value("grant_type") != "authorization_code")
        return refuse("invalid_grant", "PKCE or redirect mismatch");
      int64_t now = std::time(nullptr);
      json c = {{"iss", issuer}, {"sub", "subject-olga"}, {"aud", kClientId}, {"exp", now + 300}, {"iat", now},
                {"nonce", param("nonce")}, {"preferred_username", "olga"}, {"name", "Olga Ohanyan"},
                {"email", "olga@example.org"}, {"groups", {"staff", "vesk-admins"}}};
      if (claims) claims(c);
      res.set_content(json{{"access_token", "at"}, {"token_type", "Bearer"}, {"id_token", (signer ? signer : &provider_key())->sign(c)}}.dump(),
                      "application/json");
    });
    int port = server_.bind_to_any_port("127.0.0.1");
    issuer = "http://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeProvider() {
    server_.stop();
    thread_.join();
  }

  std::string issuer;
  std::string client_id = kClientId, client_secret = kSecret;  // what the token endpoint accepts
  std::function<void(json&)> claims;
  const SigningKey* signer = nullptr;
  httplib::Params authorize_request;

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, httplib::Params> codes_;
};

class OidcTest : public ServerTest {
 public:
  using ServerTest::body;
  using ServerTest::get;
  using ServerTest::patch;

  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
    settings({{"sso_oidc_enabled", true}, {"sso_oidc_name", "Corp SSO"}, {"sso_oidc_issuer", idp_.issuer + "/"},
              {"sso_oidc_client_id", kClientId}, {"sso_oidc_client_secret", kSecret}, {"sso_oidc_group_claim", "groups"},
              {"sso_oidc_role_map", {{"vesk-admins", "role-admin"}}}, {"sso_oidc_auto_provision", true}});
  }
  void settings(const json& changes) { ASSERT_EQ(patch("/api/v1/admin/settings", changes, admin_)->status, 200); }

  struct Visit {
    std::string session_id;
    int callback_status = 0;
    std::string callback_page, callback_target;
  };
  // Starts a sign-in, lets the "browser" go to the provider and follow its redirect back here.
  Visit sign_in() {
    Visit v;
    auto started = post("/api/v1/auth/oidc/session", {{"provider_id", "oidc"}});
    EXPECT_EQ(started->status, 200) << started->body;
    v.session_id = body(started)["session_id"];
    std::string url = body(started)["authorize_url"];
    EXPECT_EQ(url.rfind(idp_.issuer + "/authorize?", 0), 0u) << url;
    httplib::Client browser(idp_.issuer);
    auto at_provider = browser.Get(url.substr(idp_.issuer.size()));
    EXPECT_EQ(at_provider->status, 302);
    std::string back = at_provider->get_header_value("Location");
    std::string own = "http://127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(back.rfind(own + "/api/v1/auth/oidc/callback?", 0), 0u) << back;
    v.callback_target = back.substr(own.size());
    auto page = client_->Get(v.callback_target);
    v.callback_status = page->status;
    v.callback_page = page->body;
    return v;
  }
  json poll(const std::string& id) { return body(get("/api/v1/auth/oidc/session/" + id)); }

  FakeProvider idp_;
  std::string admin_;
};

TEST_F(OidcTest, GoodSignInMapsTheGroupAndTheTokenWorks) {
  json providers = body(get("/api/v1/auth/providers"));
  EXPECT_EQ(providers["oidc"], json::parse(R"([{"id":"oidc","name":"Corp SSO"}])"));

  Visit v = sign_in();
  // What the provider was asked: PKCE with S256, state, nonce, the configured scopes with openid.
  EXPECT_EQ(idp_.authorize_request.find("code_challenge_method")->second, "S256");
  EXPECT_FALSE(idp_.authorize_request.find("nonce")->second.empty());
  EXPECT_EQ(idp_.authorize_request.find("scope")->second, "openid profile email");
  EXPECT_EQ(v.callback_status, 200) << v.callback_page;
  EXPECT_NE(v.callback_page.find("return to Brivan"), std::string::npos);

  json done = poll(v.session_id);
  ASSERT_EQ(done["status"], "done") << done.dump();
  json me = body(get("/api/v1/auth/me", done["access_token"]));
  EXPECT_EQ(me["username"], "olga");
  EXPECT_EQ(me["display_name"], "Olga Ohanyan");
  EXPECT_EQ(me["role"]["id"], "role-admin");  // "vesk-admins" maps to it

  // A later sign-in reaches the same account, and a group that no longer maps leaves the role as it was.
  idp_.claims = [](json& c) { c["groups"] = {"staff"}; };
  json again = poll(sign_in().session_id);
  ASSERT_EQ(again["status"], "done") << again.dump();
  EXPECT_EQ(body(get("/api/v1/auth/me", again["access_token"]))["id"], me["id"]);
}

struct FailureCase {
  const char* name;
  std::function<void(OidcTest&, FakeProvider&)> arrange;
  const char* error;  // part of the waiting session's error text
};

// Named in test output by its case name, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OidcFailureTest : public OidcTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OidcFailureTest, EndsTheSessionWithTheReason) {
  GetParam().arrange(*this, idp_);
  Visit v = sign_in();
  EXPECT_EQ(v.callback_status, 400);
  json state = poll(v.session_id);
  EXPECT_EQ(state["status"], "error");
  std::string error = state.value("error", "");
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_NE(v.callback_page.find(GetParam().error), std::string::npos) << v.callback_page;
  // The client secret never reaches the person, even when the provider quotes it back.
  EXPECT_EQ(error.find(kSecret), std::string::npos);
  EXPECT_EQ(v.callback_page.find(kSecret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Oidc, OidcFailureTest,
    ::testing::Values(
        FailureCase{"WrongNonce", [](auto&, FakeProvider& p) { p.claims = [](json& c) { c["nonce"] = "someone-elses"; }; }, "nonce"},
        FailureCase{"WrongAudience", [](auto&, FakeProvider& p) { p.claims = [](json& c) { c["aud"] = "another-app"; }; }, "audience"},
        FailureCase{"Expired",
                    [](auto&, FakeProvider& p) {
                      p.claims = [](json& c) {
                        c["iat"] = c["iat"].get<int64_t>() - 7200;
                        c["exp"] = c["iat"].get<int64_t>() + 600;
                      };
                    },
                    "expired"},
        FailureCase{"WrongIssuer", [](auto&, FakeProvider& p) { p.claims = [](json& c) { c["iss"] = "http://evil.example"; }; }, "issuer"},
        FailureCase{"BadSignature", [](auto&, FakeProvider& p) { p.signer = &forged_key(); }, "signature"},
        FailureCase{"SecretRefused", [](auto&, FakeProvider& p) { p.client_secret = "another"; }, "invalid_client"},
        FailureCase{"NoAutoProvisionForUnknownPerson",
                    [](OidcTest& t, auto&) { t.settings({{"sso_oidc_auto_provision", false}}); },
                    "no account here for olga"},
        FailureCase{"NameOfAnAdministratorAccount",
                    [](auto&, FakeProvider& p) { p.claims = [](json& c) { c["preferred_username"] = "admin"; }; },
                    "signs in with its password"},
        FailureCase{"InactiveAccount",
                    [](OidcTest& f, auto&) {
                      json done = f.poll(f.sign_in().session_id);
                      std::string id = f.body(f.get("/api/v1/auth/me", done["access_token"]))["id"];
                      ASSERT_EQ(f.patch("/api/v1/admin/users/" + id, {{"is_active", false}}, f.admin_)->status, 200);
                    },
                    "disabled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OidcTest, UnknownReplayedOrHostileCallbacksChangeNothing) {
  Visit v = sign_in();
  ASSERT_EQ(poll(v.session_id)["status"], "done");
  // The same redirect a second time: the state is spent.
  auto replay = client_->Get(v.callback_target);
  EXPECT_EQ(replay->status, 400);
  EXPECT_NE(replay->body.find("no longer valid"), std::string::npos);

  // A state nobody issued, none at all, or oversized and hostile values: a refusal page, the waiting
  // session untouched, markup shown as text.
  auto started = body(post("/api/v1/auth/oidc/session", {{"provider_id", "oidc"}}));
  for (const std::string& query : std::vector<std::string>{"?code=abc&state=forged", "?code=abc", "", "?state=" + std::string(5000, 'a'),
                            "?error=%3Cscript%3Ealert(1)%3C/script%3E&state=x", "?state=%00%ff&code=%"}) {
    auto r = client_->Get("/api/v1/auth/oidc/callback" + query);
    ASSERT_TRUE(r) << query;
    EXPECT_EQ(r->status, 400) << query;
    EXPECT_EQ(r->body.find("<script>"), std::string::npos);
  }
  EXPECT_EQ(poll(started["session_id"])["status"], "pending");
  // The demo provider's approval page cannot complete a session that belongs to the real provider.
  EXPECT_EQ(client_->Post("/oidc/authorize/" + started["session_id"].get<std::string>(),
                          "decision=approve&username=analyst&password=" + password("analyst"), "application/x-www-form-urlencoded")
                ->status,
            404);
  EXPECT_EQ(poll(started["session_id"])["status"], "pending");

  // A provider error with markup for a real session ends it, and the page shows the markup as text.
  std::string state = idp_.authorize_request.find("state")->second;  // not this session's: the last visit's
  std::string url = started["authorize_url"];
  std::string own_state = url.substr(url.find("state=") + 6);
  own_state = own_state.substr(0, own_state.find('&'));
  EXPECT_NE(own_state, state);
  auto denied = client_->Get("/api/v1/auth/oidc/callback?error=access_denied&error_description=%3Cb%3Eno%3C/b%3E&state=" + own_state);
  EXPECT_EQ(denied->status, 400);
  EXPECT_NE(denied->body.find("&lt;b&gt;no&lt;/b&gt;"), std::string::npos) << denied->body;
  json ended = poll(started["session_id"]);
  EXPECT_EQ(ended["status"], "error");
  EXPECT_NE(ended["error"].get<std::string>().find("access_denied"), std::string::npos);
}

TEST_F(OidcTest, UnreachableProviderIsAClearRefusal) {
  settings({{"sso_oidc_issuer", "http://127.0.0.1:" + std::to_string(free_loopback_port())}});
  auto r = post("/api/v1/auth/oidc/session", {{"provider_id", "oidc"}});
  EXPECT_EQ(r->status, 502);
  EXPECT_NE(body(r)["detail"].get<std::string>().find("cannot be reached"), std::string::npos) << r->body;

  // Switched off, the provider is neither offered nor startable; the demo provider takes its place.
  settings({{"sso_oidc_enabled", false}});
  EXPECT_EQ(body(get("/api/v1/auth/providers"))["oidc"][0]["id"], "demo-sso");
  EXPECT_EQ(post("/api/v1/auth/oidc/session", {{"provider_id", "oidc"}})->status, 404);
}

}  // namespace
}  // namespace vesk::test
