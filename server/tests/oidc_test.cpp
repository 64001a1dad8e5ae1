// Organisation sign-in against a real OpenID Connect flow: a fake identity provider on a loopback port
// (discovery, an authorization endpoint that sends the browser back with a code, a token endpoint that
// checks PKCE and the client secret, a UserInfo endpoint that wants the access token, a key set),
// signing its ID tokens with an RSA key made here.
#include <functional>
#include <mutex>
#include <set>

#include "core/crypto.h"
#include "harness.h"
#include "signing_key.h"

namespace vesk::test {
namespace {

constexpr const char* kClientId = "vesk-app";
constexpr const char* kSecret = "s3cr3t-client-value";

// Keys take a moment to make; every test signs with the same pair.
const SigningKey& provider_key() {
  static SigningKey key("RS256", "key-1");
  return key;
}
const SigningKey& forged_key() {  // same key id, different key
  static SigningKey key("RS256", "key-1");
  return key;
}

// The identity provider. `claims` shapes the next ID token from the one a well-behaved provider issues.
class FakeProvider {
 public:
  FakeProvider() {
    server_.Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
      json doc = {{"issuer", issuer},
                  {"authorization_endpoint", issuer + "/authorize"},
                  {"token_endpoint", issuer + "/token"},
                  {"jwks_uri", issuer + "/jwks"},
                  {"token_endpoint_auth_methods_supported", {"client_secret_basic"}}};
      if (offers_userinfo) doc["userinfo_endpoint"] = issuer + "/userinfo";
      res.set_content(doc.dump(), "application/json");
    });
    server_.Get("/userinfo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      userinfo_authorizations.push_back(req.get_header_value("Authorization"));
      if (!access_tokens_.count(req.get_header_value("Authorization").substr(7)) || userinfo_status != 200) {
        res.status = userinfo_status != 200 ? userinfo_status : 401;
        res.set_content(R"({"error":"invalid_token"})", "application/json");
        return;
      }
      json c = {{"sub", "subject-olga"}, {"preferred_username", "olga"}, {"name", "Olga Ohanyan"},
                {"email", "olga@example.org"}, {"groups", {"staff", "vesk-admins"}}};
      if (userinfo_type == "application/jwt") {
        c["iss"] = issuer;
        c["aud"] = client_id;
      }
      if (userinfo_claims) userinfo_claims(c);
      if (!userinfo_raw.empty()) return res.set_content(userinfo_raw, userinfo_type);
      res.set_content(userinfo_type == "application/jwt" ? (signer ? signer : &provider_key())->sign(c) : c.dump(), userinfo_type);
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
      res.set_header("Location", req.get_param_value("redirect_uri") + "?code=" + code + "&state=" + req.get_param_value("state") +
                                     (response_iss.empty() ? "" : "&iss=" + response_iss));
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
      std::string access_token = issued_access_token.empty() ? "at-" + random_token(12) : issued_access_token;
      access_tokens_.insert(access_token);
      res.set_content(json{{"access_token", access_token}, {"token_type", "Bearer"}, {"id_token", (signer ? signer : &provider_key())->sign(c)}}.dump(),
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
  std::string response_iss;  // named in the redirect back when set
  std::string issued_access_token;  // given out instead of a fresh one, when set
  // UserInfo: offered or not, its answer shaped from a well-behaved one, sent as JSON or as a signed JWT.
  bool offers_userinfo = true;
  std::function<void(json&)> userinfo_claims;
  std::string userinfo_type = "application/json";
  int userinfo_status = 200;
  std::string userinfo_raw;  // sent as the answer's body, when set
  std::vector<std::string> userinfo_authorizations;  // Authorization of each request

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, httplib::Params> codes_;
  std::set<std::string> access_tokens_;
};

// An ID token as a conformant provider issues it to the code flow: the person's profile, e-mail and
// groups are left to UserInfo.
void identity_only(json& c) {
  for (const char* name : {"preferred_username", "name", "email", "groups"}) c.erase(name);
}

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
  // The ID token said everything: UserInfo was not asked.
  EXPECT_TRUE(idp_.userinfo_authorizations.empty());
}

TEST_F(OidcTest, WhatTheIdTokenLeavesOutComesFromUserInfo) {
  idp_.claims = identity_only;
  idp_.userinfo_claims = [](json& c) { c["groups"] = {"staff"}; };
  json first = poll(sign_in().session_id);
  ASSERT_EQ(first["status"], "done") << first.dump();
  json me = body(get("/api/v1/auth/me", first["access_token"]));
  EXPECT_EQ(me["username"], "olga");
  EXPECT_EQ(me["display_name"], "Olga Ohanyan");
  EXPECT_EQ(me["email"], "olga@example.org");
  EXPECT_NE(me["role"]["id"], "role-admin");
  ASSERT_EQ(idp_.userinfo_authorizations.size(), 1u);
  EXPECT_EQ(idp_.userinfo_authorizations[0].rfind("Bearer at-", 0), 0u);  // the access token of the code

  // A signed UserInfo answer: its groups map to a role, while a claim the ID token carries stands.
  idp_.userinfo_type = "application/jwt";
  idp_.claims = [](json& c) {
    identity_only(c);
    c["name"] = "Olga O.";
  };
  idp_.userinfo_claims = [](json& c) { c["name"] = "Someone Else"; };
  json second = poll(sign_in().session_id);
  ASSERT_EQ(second["status"], "done") << second.dump();
  json again = body(get("/api/v1/auth/me", second["access_token"]));
  EXPECT_EQ(again["id"], me["id"]);
  EXPECT_EQ(again["display_name"], "Olga O.");
  EXPECT_EQ(again["role"]["id"], "role-admin");
}

struct FailureCase {
  const char* name;
  std::function<void(OidcTest&, FakeProvider&)> arrange;
  const char* error;  // part of the waiting session's error text
};

// A conformant provider (its ID token leaves the person's details to UserInfo), changed as `change` says.
std::function<void(OidcTest&, FakeProvider&)> via_userinfo(std::function<void(FakeProvider&)> change) {
  return [change](OidcTest&, FakeProvider& p) {
    p.claims = identity_only;
    change(p);
  };
}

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
        FailureCase{"UserInfoAboutSomeoneElse",
                    via_userinfo([](FakeProvider& p) {
                      p.userinfo_claims = [](json& c) { c["sub"] = "subject-mallory"; };
                    }),
                    "about another person than its ID token"},
        FailureCase{"UserInfoWithoutSubject",
                    via_userinfo([](FakeProvider& p) {
                      p.userinfo_claims = [](json& c) { c.erase("sub"); };
                    }),
                    "about another person than its ID token"},
        FailureCase{"UserInfoRefused",
                    via_userinfo([](FakeProvider& p) { p.userinfo_status = 403; }),
                    "details (status 403, invalid_token)"},
        FailureCase{"AccessTokenThatIsNoToken",
                    via_userinfo([](FakeProvider& p) { p.issued_access_token = "at\r\nX-Injected: 1"; }),
                    "access token that cannot be used"},
        FailureCase{"UserInfoEncrypted",
                    via_userinfo([](FakeProvider& p) {
                      p.userinfo_type = "application/jwt";
                      p.userinfo_raw = "eyJhbGciOiJSU0EtT0FFUCJ9.a.b.c.d";
                    }),
                    "encrypted, which is not supported"},
        FailureCase{"UserInfoNeitherJsonNorJwt",
                    via_userinfo([](FakeProvider& p) {
                      p.userinfo_type = "text/html";
                      p.userinfo_raw = "<p>hello</p>";
                    }),
                    "as text/html, which is neither JSON nor a signed JWT"},
        FailureCase{"UserInfoJwtForAnotherClient",
                    via_userinfo([](FakeProvider& p) {
                      p.userinfo_type = "application/jwt";
                      p.userinfo_claims = [](json& c) { c["aud"] = "another-app"; };
                    }),
                    "meant for another client"},
        FailureCase{"AnswerNamesAnotherIssuer", [](auto&, FakeProvider& p) { p.response_iss = "http%3A%2F%2Fevil.example"; },
                    "came from another provider"},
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
