/*
 * Drives the server's sign-in API over HTTP and checks the status codes and JSON that come back.
 * It covers password login, lockout, token expiry, forced password changes and the organisation
 * sign-in flow. The fixture sets short, known limits, and the tests that depend on elapsed time
 * step past a limit with advance instead of waiting. Tokens taken from one reply are passed to
 * later requests, so the order of calls within a test matters.
 */
#include <map>

#include "harness.h"

namespace vesk::test {
namespace {

class AuthTest : public ServerTest {
 protected:
  // The tests below count on these exact values: the third wrong password locks, and the jumps of
  // 121 and 3601 seconds each land one second past a limit. Change them together.
  void configure(Config& cfg) override {
    cfg.lockout_threshold = 3;
    cfg.lockout_seconds = 120;
    cfg.token_ttl_seconds = 3600;
  }
  // Hands back the whole reply, so a test can check refused sign-ins as well as successful ones.
  httplib::Result login_as(const std::string& user, const std::string& pw) {
    return post("/api/v1/auth/login", {{"username", user}, {"password", pw}});
  }
};

TEST_F(AuthTest, HealthAndProvidersNeedNoToken) {
  auto h = get("/api/v1/health");
  ASSERT_EQ(h->status, 200);
  EXPECT_FALSE(body(h)["version"].get<std::string>().empty());
  auto p = body(get("/api/v1/auth/providers"));
  EXPECT_EQ(p["local"], true);
  ASSERT_EQ(p["oidc"].size(), 1u);
  EXPECT_EQ(p["oidc"][0]["id"], "demo-sso");
}

TEST_F(AuthTest, SignInReturnsTokenAndUserRecord) {
  // The spaces around the name are deliberate: sign-in must still find the account, and the record
  // read back below says plain "admin".
  auto r = login_as("  admin ", password("admin"));
  ASSERT_EQ(r->status, 200);
  json b = body(r);
  EXPECT_EQ(b["must_change_password"], false);
  EXPECT_EQ(b["user"]["role"]["is_admin"], true);
  std::string token = b["access_token"];
  json me = body(get("/api/v1/auth/me", token));
  EXPECT_EQ(me["username"], "admin");
  EXPECT_EQ(me["session"]["idle_minutes"], 30);
  json analyst = body(get("/api/v1/auth/me", login("analyst")));
  EXPECT_EQ(analyst["role"]["is_admin"], false);
  EXPECT_EQ(analyst["department"]["id"], "dept-risk");
}

TEST_F(AuthTest, MissingOrUnknownTokensAre401) {
  EXPECT_EQ(get("/api/v1/conversations")->status, 401);
  EXPECT_EQ(get("/api/v1/conversations", "not-a-token")->status, 401);
  EXPECT_EQ(login_as("nobody", "whatever-password")->status, 401);
  // A missing password field is a malformed request, so it gets 422 and not the 401 of failed
  // credentials.
  EXPECT_EQ(post("/api/v1/auth/login", {{"username", "admin"}})->status, 422);
}

TEST_F(AuthTest, LockoutAfterRepeatedFailuresThenExpires) {
  EXPECT_EQ(login_as("analyst", "wrong-1")->status, 401);
  EXPECT_EQ(login_as("analyst", "wrong-2")->status, 401);
  // With a threshold of 3, the third failure itself answers 423; it does not take a fourth attempt
  // to see the lock.
  auto locked = login_as("analyst", "wrong-3");
  ASSERT_EQ(locked->status, 423);
  std::string until = body(locked)["locked_until"];
  EXPECT_FALSE(until.empty());
  // While locked even the right password is refused, with the same deadline.
  auto still = login_as("analyst", password("analyst"));
  ASSERT_EQ(still->status, 423);
  // An unchanged deadline shows that trying again during the lock does not extend it, which is why
  // 121 seconds are enough below.
  EXPECT_EQ(body(still)["locked_until"], until);
  advance(std::chrono::seconds(121));
  EXPECT_EQ(login_as("analyst", password("analyst"))->status, 200);
  // A success resets the failure count.
  EXPECT_EQ(login_as("analyst", "wrong-again")->status, 401);
  // Two failures since the last success stay one short of the threshold, so the right password
  // still works next.
  EXPECT_EQ(login_as("analyst", "wrong-again")->status, 401);
  EXPECT_EQ(login_as("analyst", password("analyst"))->status, 200);
}

TEST_F(AuthTest, TokensExpire) {
  std::string token = login("analyst");
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 200);
  advance(std::chrono::seconds(3601));
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 401);
  EXPECT_EQ(get("/api/v1/auth/me", token)->status, 401);
}

TEST_F(AuthTest, ForcedPasswordChangeGatesEveryCallButMeAndChange) {
  auto r = login_as("newhire", password("newhire"));
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(body(r)["must_change_password"], true);
  std::string token = body(r)["access_token"];
  for (const char* path : {"/api/v1/conversations", "/api/v1/models", "/api/v1/me/customization", "/api/v1/preview/files/file-pdf"}) {
    // The token is valid but restricted, hence 403 and not 401. The message check tells this
    // refusal from an ordinary lack of permission.
    auto g = get(path, token);
    EXPECT_EQ(g->status, 403) << path;
    EXPECT_NE(body(g)["detail"].get<std::string>().find("password change required"), std::string::npos);
  }
  EXPECT_EQ(body(get("/api/v1/auth/me", token))["must_change_password"], true);

  std::string old_pw = password("newhire");
  // Each row breaks one rule: wrong old password, new one too short, new one equal to the old. All
  // must leave the password unchanged, because old_pw is used to sign in again below.
  struct Case { std::string old_pw, new_pw; int status; } cases[] = {
      {"not-the-password", "a-long-enough-pass", 400},
      {old_pw, "short", 422},
      {old_pw, old_pw, 422},
  };
  for (const auto& c : cases)
    EXPECT_EQ(post("/api/v1/auth/change-password", {{"old_password", c.old_pw}, {"new_password", c.new_pw}}, token)->status,
              c.status) << c.new_pw;

  // Opened before the change to show its effect on other sessions: this token stops working, while
  // the one that made the change carries on without a new sign-in.
  std::string other_session = body(login_as("newhire", old_pw))["access_token"];
  auto ok = post("/api/v1/auth/change-password", {{"old_password", old_pw}, {"new_password", "brand-new-passphrase"}}, token);
  ASSERT_EQ(ok->status, 200);
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 200);
  EXPECT_EQ(get("/api/v1/conversations", other_session)->status, 401);
  EXPECT_EQ(login_as("newhire", old_pw)->status, 401);
  auto again = login_as("newhire", "brand-new-passphrase");
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(body(again)["must_change_password"], false);
}

// The routes that also open without a token hold a token they are given to the same rule: every one of
// them is listed here, so a route added later fails this test until it is.
TEST_F(AuthTest, ForcedPasswordChangeGatesRoutesThatTakeAnOptionalUser) {
  std::string owner = login("analyst");
  json shared = body(patch("/api/v1/artifacts/art-text", {{"visibility", "internal"}}, owner));
  std::string pending = body(login_as("newhire", password("newhire")))["access_token"];
  // Keys must equal the route's pattern text character for character, since they are looked up as
  // strings and not matched. Each value is a real address that the pattern accepts.
  const std::map<std::string, std::string> sample = {
      {"/api/v1/share/([A-Za-z0-9_-]+)", shared["share_path"]},
      {"/api/v1/preview/(files|attachments|documents|project-files|artifacts)/([^/]+)/raw", "/api/v1/preview/files/file-pdf/raw"},
  };
  for (const Route& route : app_->routes()) {
    if (route.access != Access::Optional) continue;
    SCOPED_TRACE(route.pattern);
    auto it = sample.find(route.pattern);
    ASSERT_NE(it, sample.end()) << "no sample address for this route";
    // The owner's 200 proves the sample address works, so the 403 that follows is down to the
    // pending token.
    EXPECT_EQ(get(it->second, owner)->status, 200);
    auto refused = get(it->second, pending);
    EXPECT_EQ(refused->status, 403);
    EXPECT_NE(refused->body.find("password change required"), std::string::npos) << refused->body;
  }
}

TEST_F(AuthTest, OrganisationSignInApproveAndDeny) {
  EXPECT_EQ(post("/api/v1/auth/oidc/session", {{"provider_id", "nope"}})->status, 404);
  json started = body(post("/api/v1/auth/oidc/session", {{"provider_id", "demo-sso"}}));
  std::string id = started["session_id"];
  EXPECT_GT(started["expires_in"].get<int>(), 0);
  std::string url = started["authorize_url"];
  // Drops the scheme and host so the request goes through the test client.
  std::string page_path = url.substr(url.find("/oidc/"));
  // Polling a pending session does not use it up; only the poll that returns the token does, as
  // the 404 further down shows.
  EXPECT_EQ(body(get("/api/v1/auth/oidc/session/" + id))["status"], "pending");

  auto page = get(page_path);
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Approve"), std::string::npos);
  EXPECT_NE(page->body.find("type=\"password\""), std::string::npos);  // approval signs in with the password
  EXPECT_EQ(page->body.find("analyst"), std::string::npos);               // and lists no accounts
  // Sent as form data, as the page's own form would be. The password is joined in without URL
  // encoding, so it must not contain characters such as & or +.
  auto approved = client_->Post(page_path, "decision=approve&username=analyst&password=" + password("analyst"),
                                "application/x-www-form-urlencoded");
  ASSERT_EQ(approved->status, 200);
  json done = body(get("/api/v1/auth/oidc/session/" + id));
  ASSERT_EQ(done["status"], "done");
  EXPECT_EQ(done["user"]["username"], "analyst");
  EXPECT_EQ(get("/api/v1/conversations", done["access_token"])->status, 200);
  EXPECT_EQ(get("/api/v1/auth/oidc/session/" + id)->status, 404);  // the token is handed out once

  std::string denied_id = body(post("/api/v1/auth/oidc/session", {{"provider_id", "demo-sso"}}))["session_id"];
  client_->Post("/oidc/authorize/" + denied_id, "decision=deny", "application/x-www-form-urlencoded");
  json denied = body(get("/api/v1/auth/oidc/session/" + denied_id));
  // A refusal reaches the polling client as status "error" with a message, not as an HTTP failure.
  EXPECT_EQ(denied["status"], "error");
  EXPECT_FALSE(denied["error"].get<std::string>().empty());

  std::string late_id = body(post("/api/v1/auth/oidc/session", {{"provider_id", "demo-sso"}}))["session_id"];
  // After this jump even correct credentials cannot approve the session, yet polling it still
  // answers with "error", so a waiting client learns that the attempt is over.
  advance(std::chrono::seconds(601));
  EXPECT_EQ(client_->Post("/oidc/authorize/" + late_id, "decision=approve&username=analyst&password=" + password("analyst"),
                          "application/x-www-form-urlencoded")->status, 404);
  EXPECT_EQ(body(get("/api/v1/auth/oidc/session/" + late_id))["status"], "error");
}

}  // namespace
}  // namespace vesk::test
