/*
 * Drives the per-user endpoints under /api/v1/me over HTTP, checking status codes and JSON bodies
 * for customization settings and for text shortcuts. Within a test the steps build on one another:
 * later requests rely on what earlier ones stored, so reordering them changes the expected
 * results. Both tests end by logging in as a second account to show that one user's data does not
 * leak into another's.
 */
#include "harness.h"

namespace vesk::test {
namespace {

class MeTest : public ServerTest {};

TEST_F(MeTest, CustomizationDefaultsMergeAndValidation) {
  std::string token = login("analyst");
  json c = body(get("/api/v1/me/customization", token));
  EXPECT_EQ(c["preferences"]["ui_language"], "en");
  EXPECT_EQ(c["preferences"]["chat_font"], "inter");
  EXPECT_EQ(c["profile"]["full_name"], "");

  // Each patch sends a single key, so the read afterwards proves a merge at key level: setting
  // reduce_motion must not reset ui_language, and the untouched response_language keeps its
  // default.
  ASSERT_EQ(patch("/api/v1/me/customization", {{"preferences", {{"ui_language", "hy"}}}}, token)->status, 200);
  ASSERT_EQ(patch("/api/v1/me/customization", {{"preferences", {{"reduce_motion", true}}}}, token)->status, 200);
  ASSERT_EQ(patch("/api/v1/me/customization", {{"profile", {{"call_name", "Arev"}}}}, token)->status, 200);
  c = body(get("/api/v1/me/customization", token));
  EXPECT_EQ(c["preferences"]["ui_language"], "hy");
  EXPECT_EQ(c["preferences"]["reduce_motion"], true);
  EXPECT_EQ(c["preferences"]["response_language"], "auto");
  EXPECT_EQ(c["profile"]["call_name"], "Arev");

  // One rule per row: unsupported value, string in place of a boolean, unknown key, value outside
  // the accepted set, unknown top-level section.
  const json refused[] = {
      {{"preferences", {{"ui_language", "de"}}}},
      {{"preferences", {{"reduce_motion", "yes"}}}},
      {{"preferences", {{"unknown", 1}}}},
      {{"profile", {{"work_description", "astronaut"}}}},
      {{"theme", "light"}},
  };
  for (const auto& r : refused) {
    auto res = patch("/api/v1/me/customization", r, token);
    EXPECT_EQ(res->status, 422) << r.dump();
    EXPECT_TRUE(body(res)["detail"][0]["msg"].is_string());
  }
  // Still "hy", so the refused "de" was not stored.
  EXPECT_EQ(body(get("/api/v1/me/customization", token))["preferences"]["ui_language"], "hy");
  // Each account has its own.
  EXPECT_EQ(body(get("/api/v1/me/customization", login("admin")))["preferences"]["ui_language"], "en");
}

TEST_F(MeTest, ShortcutCommandRule) {
  std::string token = login("analyst");
  // Spaces, the leading slash and capitals are normalized away: " /StandUp " is stored as
  // "standup".
  auto created = post("/api/v1/me/shortcuts", {{"command", " /StandUp "}, {"text", "Draft my stand-up"}, {"mode", "send"}}, token);
  ASSERT_EQ(created->status, 201);
  json sc = body(created);
  EXPECT_EQ(sc["command"], "standup");
  EXPECT_EQ(sc["mode"], "send");

  // The "standup" row is a duplicate only because of the shortcut created above; "/" is empty once
  // its slash is dropped.
  struct Case { json body; std::string msg; } cases[] = {
      {{{"command", "summarize"}, {"text", "x"}}, "This name belongs to a built-in command."},
      {{{"command", "/"}, {"text", "x"}}, "Enter a command name."},
      {{{"command", "two words"}, {"text", "x"}}, "Use lowercase letters, digits and hyphens only."},
      {{{"command", "standup"}, {"text", "x"}}, "You already have a shortcut with this name."},
      {{{"command", "memo"}, {"text", "   "}}, "Enter the text this shortcut stands for."},
  };
  for (const auto& c : cases) {
    auto r = post("/api/v1/me/shortcuts", c.body, token);
    ASSERT_EQ(r->status, 422) << c.body.dump();
    std::string msg = body(r)["detail"][0]["msg"];
    EXPECT_NE(msg.find(c.msg), std::string::npos) << msg;
  }
  // Built-in names block exact matches, not prefixes. This second shortcut is also what the rename
  // below collides with.
  EXPECT_EQ(post("/api/v1/me/shortcuts", {{"command", "summarize2"}, {"text", "x"}}, token)->status, 201);
  EXPECT_EQ(post("/api/v1/me/shortcuts", {{"command", "memo"}, {"text", "x"}, {"mode", "shout"}}, token)->status, 422);

  std::string id = sc["id"];
  // Saving a shortcut under its own name is no duplicate.
  auto edited = patch("/api/v1/me/shortcuts/" + id, {{"command", "standup"}, {"text", "New text"}, {"mode", "insert"}}, token);
  ASSERT_EQ(edited->status, 200);
  EXPECT_EQ(body(edited)["text"], "New text");
  EXPECT_EQ(patch("/api/v1/me/shortcuts/" + id, {{"command", "summarize2"}}, token)->status, 422);
  // Only standup and summarize2 remain; refused requests added nothing.
  EXPECT_EQ(body(get("/api/v1/me/shortcuts", token))["items"].size(), 2u);

  std::string admin = login("admin");
  EXPECT_EQ(body(get("/api/v1/me/shortcuts", admin))["items"].size(), 0u);
  EXPECT_EQ(post("/api/v1/me/shortcuts", {{"command", "standup"}, {"text", "mine"}}, admin)->status, 201);
  // Another user's shortcut answers 404, like a missing one. The owner's 204 afterwards shows it
  // survived this attempt.
  EXPECT_EQ(del("/api/v1/me/shortcuts/" + id, admin)->status, 404);
  EXPECT_EQ(del("/api/v1/me/shortcuts/" + id, token)->status, 204);
  EXPECT_EQ(del("/api/v1/me/shortcuts/" + id, token)->status, 404);
}

}  // namespace
}  // namespace vesk::test
