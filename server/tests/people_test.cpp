/*
 * Checks who may see and do what on the server: role grants, administrator protection, legal hold,
 * erasure and export, sign-in limits, card masking and the LDAP connection test. The server tests
 * share one fixture, which signs in an administrator, creates roles and accounts through the admin
 * routes and then acts with the new account's token. They judge the outcome by HTTP status and
 * JSON, and the first erasure test also reads database rows directly. The clock is moved with
 * advance() instead of waiting. Two fakes stand in for outside services, a model endpoint and a
 * small directory server on its own thread. The masking and filter functions are also tested
 * alone, without a server.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "auth/directory.h"
#include "chat/card_mask.h"
#include "fake_openai.h"
#include "files/office.h"
#include "harness.h"

namespace vesk::test {
namespace {

// Tests build on each other's calls in one order: SetUp() signs in the administrator, make_role()
// gives a role id, and person() turns that id into an account and a usable token. The two creating
// helpers and settings() act with admin_, so they stop working once that account is deactivated.
class PeopleTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
  }
  // The defaults grant nothing, so a test lists just the grants it is about. A field passed in
  // replaces the default whole, it is not appended to it. The serial number keeps names distinct
  // when one test makes several roles.
  json make_role(const json& fields) {
    json role = {{"name", "Role " + std::to_string(++serial_)}, {"is_admin", false}, {"model_ids", json::array()},
                 {"kb_ids", json::array()}, {"tool_names", json::array()}, {"skill_ids", json::array()}};
    role.update(fields);
    auto r = post("/api/v1/admin/roles", role, admin_);
    EXPECT_EQ(r->status, 201) << r->body;
    return body(r);
  }
  // A new account of the role, signed in with its forced password change done; returns its token.
  std::string person(const std::string& username, const std::string& role_id, const json& extra = json::object()) {
    json fields = {{"username", username}, {"display_name", username}, {"password", "first-pass-1"}, {"role_id", role_id}};
    fields.update(extra);
    auto r = post("/api/v1/admin/users", fields, admin_);
    EXPECT_EQ(r->status, 201) << r->body;
    // Routes under /admin/users need the id, while tests know people by username, so the id is
    // kept here for later lookup.
    ids_[username] = body(r)["id"];
    auto signed_in = post("/api/v1/auth/login", {{"username", username}, {"password", "first-pass-1"}});
    std::string token = body(signed_in)["access_token"];
    // The token from the first sign-in is returned after the change, so callers rely on it
    // outliving the password change. From here on the account's password is second-pass-12345,
    // which the lockout test uses to sign in again.
    EXPECT_EQ(post("/api/v1/auth/change-password", {{"old_password", "first-pass-1"}, {"new_password", "second-pass-12345"}}, token)->status, 200);
    return token;
  }
  // Sends only the keys to change. Tests call it repeatedly and count on the settings they leave
  // out keeping their values.
  json settings(const json& changes) {
    auto r = patch("/api/v1/admin/settings", changes, admin_);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r);
  }
  std::string new_conversation(const std::string& token) {
    return body(post("/api/v1/conversations", json::object(), token))["id"];
  }
  // Keeps the order of the items, so comparing the result with a list checks order and count as
  // well as membership.
  static std::vector<std::string> ids_of(const json& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i["id"]);
    return out;
  }
  // Joins the streamed pieces of the answer, because a string the test looks for may be split over
  // two events.
  static std::string text_of(const std::vector<SseEvent>& events) {
    std::string out;
    for (const auto& e : events)
      if (e.name == "text_delta") out += e.data["delta"].get<std::string>();
    return out;
  }

  std::string admin_;
  // Username to account id, filled by person(). Looking up a name that was never created yields an
  // empty string and so a wrong path, not an error.
  std::map<std::string, std::string> ids_;
  int serial_ = 0;
};

// ---- Grants: each kind of resource is reachable exactly when the role grants it.

TEST_F(PeopleTest, GrantsDecideWhatEachKindOfResourceShows) {
  std::string granted = person("granted", make_role({{"model_ids", {"vesk-small"}}, {"kb_ids", {"kb-policies"}},
                                                    {"tool_names", {"kb_search"}}, {"skill_ids", {"skill-translator"}}})["id"],
                                 {{"department_id", "dept-risk"}});
  // In the base's department, but without the grant.
  std::string bare = person("bare", make_role(json::object())["id"], {{"department_id", "dept-risk"}});
  struct Case {
    const char* what;
    const char* path;
    std::vector<std::string> granted_sees;
  };
  const Case cases[] = {
      {"models", "/api/v1/models", {"vesk-small"}},
      {"knowledge bases", "/api/v1/kb", {"kb-policies"}},
      {"skills", "/api/v1/skills", {"skill-translator"}},
  };
  // The whole id list is compared, so one extra visible resource fails the case just as a missing
  // one does.
  for (const auto& c : cases) {
    EXPECT_EQ(ids_of(body(get(c.path, granted))["items"]), c.granted_sees) << c.what;
    EXPECT_TRUE(body(get(c.path, bare))["items"].empty()) << c.what;
  }
  // Reading a base that is not granted answers as if it did not exist.
  EXPECT_EQ(get("/api/v1/kb/kb-policies/documents?folder_id=", granted)->status, 200);
  // 404 instead of 403 keeps the answer from revealing that the base exists. Sharing the base's
  // department does not help: only the grant counts.
  EXPECT_EQ(get("/api/v1/kb/kb-policies/documents?folder_id=", bare)->status, 404);
  EXPECT_EQ(post("/api/v1/kb/kb-policies/search", {{"query", "capital"}}, bare)->status, 404);
}

TEST_F(PeopleTest, ChatRefusesModelsAndSkillsTheRoleLacks) {
  std::string token = person("chatter", make_role({{"model_ids", {"vesk-small"}}, {"skill_ids", {"skill-translator"}}})["id"]);
  std::string conv = new_conversation(token);
  struct Case {
    json request;
    int status;
  };
  // An ungranted model is refused with 403, an ungranted skill with 422. Both accepted rows must
  // be answered by vesk-small, the one model this role has, including the row that names no model.
  const Case cases[] = {
      {{{"model", "vesk-large"}}, 403},
      {{{"skill_id", "skill-report-writer"}}, 422},
      {{{"model", "vesk-small"}, {"skill_id", "skill-translator"}}, 200},
      {json::object(), 200},  // no model asked: a granted one answers
  };
  for (const auto& c : cases) {
    json request = {{"conversation_id", conv}, {"content", "Hello"}};
    // Lays the case's fields over the common request; the empty object in the last row leaves it
    // unchanged.
    request.update(c.request);
    int status = 0;
    auto events = chat(request, token, &status);
    EXPECT_EQ(status, c.status) << c.request.dump();
    if (status == 200) {
      auto start = std::find_if(events.begin(), events.end(), [](const SseEvent& e) { return e.name == "message_start"; });
      ASSERT_NE(start, events.end());
      EXPECT_EQ(start->data["model"], "vesk-small");
    }
  }
  // The model is checked when a conversation is created too, not just when a message is sent.
  EXPECT_EQ(post("/api/v1/conversations", {{"model", "vesk-large"}}, token)->status, 403);
}

TEST_F(PeopleTest, ToolsRunOnlyWhenTheRoleGrantsThem) {
  // The base itself is granted in all three rows, so only the tool list can make the difference.
  // The last row shows that holding some other tool does not open kb_search.
  const struct {
    json tools;
    bool searches;
  } cases[] = {{json::array({"kb_search"}), true}, {json::array(), false}, {json::array({"web_search"}), false}};
  int n = 0;
  for (const auto& c : cases) {
    std::string role = make_role({{"model_ids", {"vesk-large"}}, {"kb_ids", {"kb-policies"}}, {"tool_names", c.tools}})["id"];
    std::string token = person("tools" + std::to_string(++n), role);
    auto events = chat({{"conversation_id", new_conversation(token)}, {"content", "Search the policies for capital"}}, token);
    // Looks for the start of a kb_search call in the stream, since the answer's text alone would
    // not prove that the tool ran.
    bool searched = std::any_of(events.begin(), events.end(), [](const SseEvent& e) {
      return e.name == "tool_call_start" && e.data["name"] == "kb_search";
    });
    EXPECT_EQ(searched, c.searches) << c.tools.dump();
  }
}

// ---- The last administrator, and an administrator's own access.

TEST_F(PeopleTest, NoChangeMayLeaveTheServerWithoutAnAdministrator) {
  std::string analyst_role = "role-analyst";
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    json body;
  };
  const Case cases[] = {
      {"deactivate the only administrator", "PATCH", "/api/v1/admin/users/user-admin", {{"is_active", false}}},
      {"move them to a role without administration", "PATCH", "/api/v1/admin/users/user-admin", {{"role_id", "role-analyst"}}},
      {"take administration from their role", "PATCH", "/api/v1/admin/roles/role-admin", {{"name", "Administrator"}, {"is_admin", false}}},
      {"delete them", "DELETE", "/api/v1/admin/users/user-admin", nullptr},
      {"erase them", "POST", "/api/v1/admin/users/user-admin/erase", json::object()},
      {"delete their role", "DELETE", "/api/v1/admin/roles/role-admin", nullptr},
  };
  for (const auto& c : cases) {
    // A method other than PATCH or POST goes to del(), which takes no body; that is why the DELETE
    // rows carry nullptr.
    httplib::Result r = std::string(c.method) == "PATCH"  ? patch(c.path, c.body, admin_)
                        : std::string(c.method) == "POST" ? post(c.path, c.body, admin_)
                                                          : del(c.path, admin_);
    EXPECT_EQ(r->status, 409) << c.what << ": " << r->body;
  }
  // After six refused changes the same token must still reach an administrator route, which shows
  // that none of them was applied in part.
  EXPECT_EQ(get("/api/v1/admin/status", admin_)->status, 200);

  // With a second administrator, another administrator may go, but never the one acting.
  std::string second = person("second", "role-admin");
  // Two administrators exist by now, so this 409 comes from acting on one's own account, not from
  // being the last one. The same change sent by the other administrator on the next line goes
  // through.
  EXPECT_EQ(patch("/api/v1/admin/users/user-admin", {{"is_active", false}}, admin_)->status, 409);
  EXPECT_EQ(patch("/api/v1/admin/users/user-admin", {{"is_active", false}}, second)->status, 200);
  // Deactivation also ends the session already open: the token is refused with 401, not merely
  // denied the route with 403.
  EXPECT_EQ(get("/api/v1/admin/status", admin_)->status, 401);
}

// ---- Legal hold against erasure and deletion.

TEST_F(PeopleTest, LegalHoldBlocksErasureUntilLifted) {
  std::string token = person("held", "role-analyst");
  std::string id = ids_["held"];
  chat({{"conversation_id", new_conversation(token)}, {"content", "Hello"}}, token);
  ASSERT_EQ(post("/api/v1/admin/users/" + id + "/legal-hold", {{"on", true}}, admin_)->status, 204);
  // The path ending picks the route: "/erase" is a POST to the erase route, the empty one a DELETE
  // of the account itself. The hold must stop both.
  for (auto* path : {"/erase", ""}) {
    auto r = std::string(path).empty() ? del("/api/v1/admin/users/" + id, admin_) : post("/api/v1/admin/users/" + id + path, json::object(), admin_);
    EXPECT_EQ(r->status, 409) << path;
  }
  // The refused attempts must not have removed anything, and the held person can still sign in and
  // work.
  EXPECT_EQ(body(get("/api/v1/conversations", token))["items"].size(), 1u);

  ASSERT_EQ(post("/api/v1/admin/users/" + id + "/legal-hold", {{"on", false}}, admin_)->status, 204);
  ASSERT_EQ(post("/api/v1/admin/users/" + id + "/erase", json::object(), admin_)->status, 204);
  // The old token stops working along with the account, and the rows are then checked in the
  // database itself.
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 401);
  auto& db = services().db;
  EXPECT_FALSE(db.one("SELECT id FROM users WHERE id = ?", {id}));
  EXPECT_EQ((*db.one("SELECT COUNT(*) AS n FROM conversations WHERE user_id = ?", {id}))["n"], 0);
  // The audit keeps what happened, under a pseudonym instead of the person.
  EXPECT_EQ((*db.one("SELECT COUNT(*) AS n FROM audit_log WHERE user_id = ? OR json_extract(details, '$.user_id') = ?", {id, id}))["n"], 0);
  EXPECT_TRUE(db.one("SELECT id FROM audit_log WHERE kind = 'admin_action' AND json_extract(details, '$.action') = 'admin.user.erase'"));
  // Pseudonymised entries keep the chain intact.
  EXPECT_TRUE(body(get("/api/v1/admin/audit/verify", admin_))["ok"]);
}

TEST_F(PeopleTest, AfterErasureNoEntryNamesThePerson) {
  std::string token = person("eraseme", "role-analyst");
  std::string id = ids_["eraseme"];
  chat({{"conversation_id", new_conversation(token)}, {"content", "Hello"}}, token);
  ASSERT_EQ(patch("/api/v1/admin/users/" + id, {{"display_name", "Erase Me"}}, admin_)->status, 200);
  ASSERT_EQ(post("/api/v1/admin/users/" + id + "/reset-password", {{"new_password", "third-pass-123"}}, admin_)->status, 204);
  // The hold is switched on and off again, which leaves two audit entries and an account that can
  // be erased further down.
  for (bool on : {true, false})
    ASSERT_EQ(post("/api/v1/admin/users/" + id + "/legal-hold", {{"on", on}}, admin_)->status, 204);
  ASSERT_EQ(get("/api/v1/admin/users/" + id + "/export", admin_)->status, 200);
  // Before erasure the entries about the person say who it was, in their particulars.
  json about = body(get("/api/v1/admin/audit?kind=admin_action&limit=50", admin_));
  // Counts entries by adding a bool to the number. An entry whose details have no username gives
  // an empty string and adds nothing.
  int named = 0;
  for (const auto& e : about["items"]) named += e["details"].value("username", "") == "eraseme";
  // Six administrator calls about this person come before this point: creating the account,
  // renaming it, resetting the password, hold on, hold off and the export.
  EXPECT_GE(named, 6);

  ASSERT_EQ(post("/api/v1/admin/users/" + id + "/erase", json::object(), admin_)->status, 204);
  // Both the username and the display name are searched for, since the rename put a second name
  // into the record.
  EXPECT_EQ(body(get("/api/v1/admin/audit?q=eraseme", admin_))["total"], 0);
  EXPECT_EQ(body(get("/api/v1/admin/audit?q=Erase%20Me", admin_))["total"], 0);
  auto exported = get("/api/v1/admin/audit/export", admin_);
  EXPECT_EQ(exported->body.find("eraseme"), std::string::npos);
  EXPECT_EQ(exported->body.find(id), std::string::npos);
  // What happened stays: the administrator's changes, now about a pseudonym.
  json actions = body(get("/api/v1/admin/audit?kind=admin_action&limit=50", admin_))["items"];
  auto erased = std::find_if(actions.begin(), actions.end(), [](const json& e) { return e["details"]["action"] == "admin.user.erase"; });
  ASSERT_NE(erased, actions.end());
  std::string pseudonym = (*erased)["details"]["pseudonym"];
  int about_pseudonym = 0;
  // An entry counts when its subject is the pseudonym and its actor is still admin. The total must
  // equal the number that named the person before, so erasure renames entries and neither drops
  // nor adds any.
  for (const auto& e : actions) about_pseudonym += e["details"].value("user_id", "") == pseudonym && e["user"]["username"] == "admin";
  EXPECT_EQ(about_pseudonym, named);
  EXPECT_TRUE(body(get("/api/v1/admin/audit/verify", admin_))["ok"]);
}

// ---- The export of one person's data.

TEST_F(PeopleTest, ExportZipHoldsThePersonsDataAsJson) {
  std::string token = person("exported", "role-analyst");
  std::string id = ids_["exported"];
  chat({{"conversation_id", new_conversation(token)}, {"content", "Export a CSV file of the rates"}}, token);
  auto r = get("/api/v1/admin/users/" + id + "/export", admin_);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/zip");
  auto entries = zip_read(r->body);
  ASSERT_TRUE(entries);
  std::map<std::string, std::string> files;
  // Indexing by entry name lets the checks below look up a file directly, whatever order the
  // archive has.
  for (const auto& e : *entries) files[e.name] = e.data;
  for (auto* name : {"account.json", "conversations.json", "messages.json", "files.json", "audit.json"})
    ASSERT_TRUE(files.count(name)) << name;
  EXPECT_EQ(json::parse(files["account.json"])["username"], "exported");
  EXPECT_EQ(json::parse(files["conversations.json"]).size(), 1u);
  json messages = json::parse(files["messages.json"]);
  // At least the prompt and the answer. The prompt must come first, as the next check reads index
  // 0.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0]["content"], "Export a CSV file of the rates");
  json listed = json::parse(files["files.json"]);
  ASSERT_EQ(listed.size(), 1u);
  // The path listed in files.json is the name of an entry in the same archive, so the list can be
  // followed to the content.
  EXPECT_TRUE(files.count(listed[0]["path"].get<std::string>())) << "the file's bytes travel with it";
  EXPECT_FALSE(json::parse(files["audit.json"]).empty());

  // A window before anything happened holds nothing; a malformed date is refused.
  auto empty = zip_read(get("/api/v1/admin/users/" + id + "/export?from=2001-01-01&to=2001-12-31", admin_)->body);
  // The account record is exempt because it describes the person, not something that happened
  // within the window; the other JSON files must be empty arrays.
  for (const auto& e : *empty)
    if (e.name != "account.json") EXPECT_EQ(json::parse(e.data).size(), 0u) << e.name;
  EXPECT_EQ(get("/api/v1/admin/users/" + id + "/export?from=yesterday", admin_)->status, 422);
}

// ---- Sign-in limits from the security settings.

TEST_F(PeopleTest, LockoutFollowsTheConfiguredAttemptsAndDuration) {
  struct Case {
    int attempts, minutes;
    int locked_at;  // failure that locks (0: never)
  };
  // With a limit of 2 the second wrong password already answers 423, and with 4 the fourth does. A
  // limit of 0 turns locking off, so five failures in a row must not lock.
  const Case cases[] = {{2, 1, 2}, {4, 10, 4}, {0, 5, 0}};
  for (const auto& c : cases) {
    settings({{"auth_lockout_attempts", c.attempts}, {"auth_lockout_minutes", c.minutes}});
    std::string name = "lock" + std::to_string(c.attempts);
    person(name, "role-analyst");
    int locked = 0;
    // Stops at the first 423 and remembers which attempt it was. Five tries go one beyond the
    // largest limit in the table, so a lock that comes late shows up as a different number.
    for (int i = 1; i <= 5 && !locked; ++i)
      if (post("/api/v1/auth/login", {{"username", name}, {"password", "nope"}})->status == 423) locked = i;
    EXPECT_EQ(locked, c.locked_at) << c.attempts;
    if (!locked) continue;
    // For one minute this is 55 seconds in, and even the right password gets 423. Six more seconds
    // make 61, past the end of the lock, and the same password works. With ten minutes the two
    // points are 595 and 601 seconds.
    advance(std::chrono::seconds(c.minutes * 60 - 5));
    EXPECT_EQ(post("/api/v1/auth/login", {{"username", name}, {"password", "second-pass-12345"}})->status, 423);
    advance(std::chrono::seconds(6));
    EXPECT_EQ(post("/api/v1/auth/login", {{"username", name}, {"password", "second-pass-12345"}})->status, 200);
  }
}

TEST_F(PeopleTest, IdleSessionsEndAfterTheConfiguredMinutes) {
  settings({{"session_idle_minutes", 2}});
  std::string token = person("idler", "role-analyst");
  EXPECT_EQ(body(get("/api/v1/auth/me", token))["session"]["idle_minutes"], 2);
  // The limit is 120 seconds. Two gaps of 110 add up to 220, so the second request succeeds only
  // if the first one restarted the count. The last gap of 121 is over the limit on its own.
  advance(std::chrono::seconds(110));
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 200) << "use keeps the session alive";
  advance(std::chrono::seconds(110));
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 200);
  advance(std::chrono::seconds(121));
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 401);
}

TEST_F(PeopleTest, DeactivationAndPasswordResetEndSessions) {
  std::string token = person("ended", "role-analyst");
  ASSERT_EQ(post("/api/v1/admin/users/" + ids_["ended"] + "/reset-password", {{"new_password", "short"}}, admin_)->status, 422);
  ASSERT_EQ(post("/api/v1/admin/users/" + ids_["ended"] + "/reset-password", {{"new_password", "reset-pass-1"}}, admin_)->status, 204);
  // The token was issued before the reset, so whoever holds it has to sign in again with the new
  // password.
  EXPECT_EQ(get("/api/v1/auth/me", token)->status, 401);
  auto again = post("/api/v1/auth/login", {{"username", "ended"}, {"password", "reset-pass-1"}});
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(body(again)["must_change_password"], true);
  ASSERT_EQ(patch("/api/v1/admin/users/" + ids_["ended"], {{"is_active", false}}, admin_)->status, 200);
  // The password is right, so the 403 tells a deactivated account apart from a failed sign-in,
  // which gives 401.
  EXPECT_EQ(post("/api/v1/auth/login", {{"username", "ended"}, {"password", "reset-pass-1"}})->status, 403);
}

TEST_F(PeopleTest, DepartmentInstructionsAndMembersFollowTheDepartment) {
  auto created = post("/api/v1/admin/departments", {{"name", "  Treasury "}, {"instructions", "Quote rates in basis points."}}, admin_);
  ASSERT_EQ(created->status, 201);
  std::string dept = body(created)["id"];
  // The name is stored without its surrounding spaces, and names that differ only in case count as
  // the same, hence the 409 on the next line.
  EXPECT_EQ(body(created)["name"], "Treasury");
  EXPECT_EQ(post("/api/v1/admin/departments", {{"name", "treasury"}}, admin_)->status, 409);
  person("treasurer", "role-analyst", {{"department_id", dept}});
  json listed = body(get("/api/v1/admin/departments", admin_))["items"];
  auto row = std::find_if(listed.begin(), listed.end(), [&](const json& d) { return d["id"] == dept; });
  ASSERT_NE(row, listed.end());
  EXPECT_EQ((*row)["users_count"], 1);
  // A department can be deleted while it still has members. They keep their accounts, and their
  // department becomes null.
  ASSERT_EQ(del("/api/v1/admin/departments/" + dept, admin_)->status, 204);
  json user = body(get("/api/v1/admin/users?q=treasurer", admin_))["items"][0];
  EXPECT_TRUE(user["department"].is_null());
}

TEST_F(PeopleTest, UserListSearchesSortsAndPages) {
  for (auto* name : {"zed", "amy", "bo"}) person(name, "role-analyst");
  json page = body(get("/api/v1/admin/users?sort=username&order=desc&limit=2&offset=0", admin_));
  // The total counts all matches, not the page of two. Three accounts are made here, so the test
  // relies on the server starting with three others.
  EXPECT_EQ(page["total"], 6);
  ASSERT_EQ(page["items"].size(), 2u);
  EXPECT_EQ(page["items"][0]["username"], "zed");
  // Capital letters in the search find the lower-case name.
  EXPECT_EQ(body(get("/api/v1/admin/users?q=AM", admin_))["items"][0]["username"], "amy");
  // LIKE wildcards typed into the search are plain characters.
  EXPECT_EQ(body(get("/api/v1/admin/users?q=%25", admin_))["total"], 0);
  // The sort key must be one the route accepts; a column's name is refused, so the order of the
  // list cannot hint at stored hashes.
  EXPECT_EQ(get("/api/v1/admin/users?sort=password_hash", admin_)->status, 422);
}

// ---- Card masking.

TEST(CardMask, MasksLuhnValidCardNumbersOnly) {
  // The Luhn check doubles every second digit from the right, subtracts 9 from results above 9,
  // and needs a sum divisible by 10. For 4111 1111 1111 1111 that is 8 + 14 + 8 = 30, which
  // passes; with a final 2 it is 31 and the text stays. 1234567890123 sums to 55 and stays too.
  const std::pair<const char*, const char*> cases[] = {
      {"card 4111 1111 1111 1111 ok", "card •••• 1111 ok"},
      {"4111-1111-1111-1111", "•••• 1111"},
      {"pay 5500000000000004.", "pay •••• 0004."},
      {"4111 1111 1111 1112", "4111 1111 1111 1112"},        // fails the check
      {"order 1234567890123", "order 1234567890123"},        // not a card number
      {"id A4111111111111111", "id A4111111111111111"},      // part of a word
      {"41111111111111111111111", "41111111111111111111111"},  // too long a run
      {"call 555-0100 on 2026-12-14", "call 555-0100 on 2026-12-14"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mask_cards(in), out) << in;
}

// Text once returned by push() cannot be taken back, so digits that may begin a card number have
// to be held until it is decided. The card here starts in the first piece and is complete only in
// the third. The short number 1234, also split in two, must come out unchanged, and finish()
// delivers whatever is still held.
TEST(CardMask, StreamedPiecesAreMaskedAcrossTheirBoundaries) {
  CardMaskStream stream;
  std::string shown;
  for (const char* piece : {"Your card 41", "11 1111 11", "11 1111 expires", " soon; ref 12", "34."}) shown += stream.push(piece);
  shown += stream.finish();
  EXPECT_EQ(shown, "Your card •••• 1111 expires soon; ref 1234.");
}

TEST_F(PeopleTest, MaskingReachesStoredPromptsWhenOn) {
  std::string token = login("analyst");
  // Off comes first, then on, each with a new conversation, so the stored text can be tied to the
  // setting in force when it was sent.
  for (bool on : {false, true}) {
    settings({{"pii_mask_cards", on}});
    std::string conv = new_conversation(token);
    chat({{"conversation_id", conv}, {"content", "Charge 4111 1111 1111 1111 please"}}, token);
    json full = body(get("/api/v1/conversations/" + conv, token));
    EXPECT_EQ(full["messages"][0]["content"], on ? "Charge •••• 1111 please" : "Charge 4111 1111 1111 1111 please");
  }
}

TEST_F(PeopleTest, DepartmentInstructionsAndMaskedPromptsReachTheModel) {
  FakeOpenAi fake;
  auto ep = post("/api/v1/admin/endpoints", {{"name", "fake"}, {"base_url", fake.base_url()}}, admin_);
  ASSERT_EQ(ep->status, 201);
  ASSERT_EQ(post("/api/v1/admin/endpoints/" + body(ep)["id"].get<std::string>() + "/probe", json::object(), admin_)->status, 200);
  ASSERT_EQ(patch("/api/v1/admin/departments/dept-risk", {{"name", "Risk Management"}, {"instructions", "Cite the risk policy."}}, admin_)->status, 200);
  settings({{"pii_mask_cards", true}});
  std::string token = person("risky", make_role({{"model_ids", {"fake-chat"}}})["id"], {{"department_id", "dept-risk"}});
  auto events = chat({{"conversation_id", new_conversation(token)}, {"content", "Is 5500 0000 0000 0004 blocked?"}}, token);
  // Must stop the test when nothing arrived, because back() on an empty list is undefined.
  ASSERT_FALSE(fake.chat_requests().empty());
  std::string sent = fake.chat_requests().back()["messages"].dump();
  // The text searched is a JSON dump, where a line break appears as a backslash and an n; that is
  // why the expected string has a doubled backslash.
  EXPECT_NE(sent.find("Instructions of the user's department:\\nCite the risk policy."), std::string::npos) << sent;
  EXPECT_EQ(sent.find("5500 0000"), std::string::npos) << "the card number never leaves unmasked";
  EXPECT_NE(sent.find("•••• 0004"), std::string::npos);
  EXPECT_EQ(text_of(events).find("5500 0000"), std::string::npos);
}

// ---- LDAP connection test, against a fake directory on loopback speaking just enough LDAPv3 (BER).

class FakeDirectory {
 public:
  // The socket is bound and the port known before the thread starts, so port() is valid as soon as
  // the object exists.
  explicit FakeDirectory(std::string password) : password_(std::move(password)) {
    LoopbackSocket bound = bind_loopback(SOCK_STREAM, 0, 4);
    fd_ = bound.fd;
    port_ = bound.port;
    thread_ = std::thread([this] { serve(); });
  }
  // The thread normally sits in accept(). Shutting the socket down wakes it with an error, serve()
  // returns, and join() can finish; without that, join() would wait forever.
  ~FakeDirectory() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Holds the whole last search message, not just its filter. The server thread writes it before
  // sending its answer, so read it only after the test request has returned.
  std::string last_filter_bytes;

 private:
  // Reads one BER element and leaves its content in msg, without the outer tag and length. Returns
  // false when the client has closed or the data ends early, which ends the connection's loop.
  static bool read_message(int c, std::string& msg) {
    unsigned char head[2];
    if (recv(c, head, 2, MSG_WAITALL) != 2) return false;
    size_t len = head[1];
    std::string lenbytes;
    // Long form: the low seven bits say how many length bytes follow, highest first. The bytes 82
    // 01 2c mean two of them, giving 1 * 256 + 44 = 300.
    if (len & 0x80) {
      lenbytes.resize(len & 0x7f);
      if (recv(c, lenbytes.data(), lenbytes.size(), MSG_WAITALL) != static_cast<ssize_t>(lenbytes.size())) return false;
      len = 0;
      for (unsigned char b : lenbytes) len = (len << 8) | b;
    }
    msg.resize(len);
    return len == 0 || recv(c, msg.data(), len, MSG_WAITALL) == static_cast<ssize_t>(len);
  }
  // Encodes tag, length and value. Up to 127 bytes the length is a single byte; above that it is
  // 81 and one more byte, so 200 becomes 81 c8. One byte is all there is, so a value must not
  // exceed 255 bytes.
  static std::string tlv(unsigned char tag, const std::string& value) {
    std::string out(1, static_cast<char>(tag));
    if (value.size() < 128) out += static_cast<char>(value.size());
    else out += "\x81" + std::string(1, static_cast<char>(value.size()));
    return out + value;
  }
  // Builds a complete answer: the message id, then the operation holding the result code, an empty
  // matched name and an empty message. The id is written as one byte and must match the request's,
  // or the client cannot pair them.
  static std::string result(int id, unsigned char op, int code) {
    return tlv(0x30, tlv(0x02, std::string(1, static_cast<char>(id))) +
                         tlv(op, tlv(0x0a, std::string(1, static_cast<char>(code))) + tlv(0x04, "") + tlv(0x04, "")));
  }
  void serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string msg;
      while (read_message(c, msg)) {
        // messageID (02 01 id), then the operation's tag.
        int id = static_cast<unsigned char>(msg[2]);
        unsigned char op = static_cast<unsigned char>(msg[3]);
        std::string out;
        if (op == 0x60) {  // bind: the simple password is the last [0] element
          // After the tag come one length byte and the password, so bind-secret arrives as 80 0b
          // and eleven bytes. Searching from the end skips any equal byte earlier in the message.
          size_t at = msg.rfind('\x80');
          std::string given = at == std::string::npos ? "" : msg.substr(at + 2, static_cast<unsigned char>(msg[at + 1]));
          // 49 is LDAP's code for invalid credentials, which the test expects to see as the error
          // text.
          out = result(id, 0x61, given == password_ ? 0 : 49);
        } else if (op == 0x63) {  // search: one entry, then done
          last_filter_bytes = msg;
          // The entry carries a name and an empty attribute list. The closing result must follow
          // it, as the client reads entries until that arrives.
          out = tlv(0x30, tlv(0x02, std::string(1, static_cast<char>(id))) + tlv(0x64, tlv(0x04, "uid=ada,ou=people,dc=example,dc=org") + tlv(0x30, ""))) +
                result(id, 0x65, 0);
        } else {
          break;  // unbind
        }
        // Without this flag, writing to a client that has already gone would raise SIGPIPE and end
        // the whole test run.
        send(c, out.data(), out.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  std::string password_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(PeopleTest, LdapTestBindsAndRunsTheUserFilter) {
  FakeDirectory directory("bind-secret");
  // Sends an empty body, so each call tests the settings stored at that moment.
  auto test = [&] { return body(post("/api/v1/admin/sso/ldap/test", json::object(), admin_)); };
  EXPECT_EQ(test()["ok"], false) << "nothing configured yet";

  settings({{"sso_ldap_url", "ldap://127.0.0.1:" + std::to_string(directory.port())}, {"sso_ldap_bind_dn", "cn=svc,dc=example,dc=org"},
            {"sso_ldap_bind_password", "wrong"}, {"sso_ldap_user_base", "ou=people,dc=example,dc=org"}});
  json refused = test();
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "Invalid credentials");

  // Only the password changes, so the switch from refusal to success can be put down to the bind
  // alone.
  settings({{"sso_ldap_bind_password", "bind-secret"}});
  json passed = test();
  EXPECT_EQ(passed["ok"], true) << passed.dump();
  EXPECT_EQ(passed["entries"], json::array({"uid=ada,ou=people,dc=example,dc=org"}));
  EXPECT_NE(directory.last_filter_bytes.find("uid"), std::string::npos);
}

// The characters *, ( and ) in a typed name become a backslash and their hex code, so they match
// literally and cannot add a condition. With the last argument true and an empty name, each
// placeholder turns into a star that matches any value, and both placeholders in the filter are
// filled.
TEST(LdapFilter, TypedNamesCannotChangeTheFilter) {
  EXPECT_EQ(ldap_user_filter("(uid={username})", "ada", false), "(uid=ada)");
  EXPECT_EQ(ldap_user_filter("(uid={username})", "*)(uid=*", false), "(uid=\\2a\\29\\28uid=\\2a)");
  EXPECT_EQ(ldap_user_filter("(|(uid={username})(mail={username}))", "", true), "(|(uid=*)(mail=*))");
}

}  // namespace
}  // namespace vesk::test
