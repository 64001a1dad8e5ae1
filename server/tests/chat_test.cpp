/*
 * Drives a server over HTTP as a signed-in user and checks chat from request to stored
 * conversation: event order, regenerating and editing, compaction, refusals, access changes, and
 * the reading back of long or damaged histories. A typical test logs in, creates a conversation,
 * posts a chat, then compares the streamed events with the conversation fetched afterwards.
 * Refusals made before streaming show as an HTTP status, while model failures arrive as an error
 * event inside the stream, so the two are checked differently. Some tests write straight to the
 * server's database to set up a state or bypass the API. Expected ids, counts and tool names
 * depend on the demo's data and scripted models.
 */
#include <algorithm>

#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vesk::test {
namespace {

class ChatTest : public ServerTest {
 protected:
  // Uses EXPECT because gtest's ASSERT macros return without a value and compile only in void
  // functions. After a failed creation the id lookup therefore still runs.
  std::string new_conversation(const std::string& token, const json& fields = json::object()) {
    auto r = post("/api/v1/conversations", fields, token);
    EXPECT_EQ(r->status, 201);
    return body(r)["id"];
  }
  // Does not look at the status, so tests that expect a refusal call get() themselves.
  json conversation(const std::string& id, const std::string& token) { return body(get("/api/v1/conversations/" + id, token)); }
  // Keeps one name per event in the same order, so an index into the result is also valid for the
  // events it came from.
  static std::vector<std::string> names(const std::vector<SseEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  // Message order is kept, so back() on the result is the latest message of that role. With no
  // match the result is empty, and back() or front() must not be called on it.
  static std::vector<json> of_role(const json& conv, const std::string& role) {
    std::vector<json> out;
    for (const auto& m : conv["messages"])
      if (m["role"] == role) out.push_back(m);
    return out;
  }
};

// Follows one answer through all its phases with a single cursor, then checks that what was stored
// matches what was streamed.
TEST_F(ChatTest, ToolUsingAnswerStreamsEveryEventInOrder) {
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  // The wording matters: the checks below expect this one prompt to produce reasoning, a knowledge
  // base search, a file and an artifact, in that order.
  auto events = chat({{"conversation_id", id}, {"skill_id", "auto"},
                      {"content", "Think about it: search the knowledge base and export a csv file and a shareable page"}},
                     token);
  auto n = names(events);
  // Must be an ASSERT, since the fixed indexes below need the elements to exist and n.size() - 2
  // would wrap around on a shorter list. Ten is a loose floor: the sequence checked here takes at
  // least 13 events, namely two opening ones, one reasoning, seven for the tools, one text and two
  // closing ones.
  ASSERT_GE(n.size(), 10u);
  EXPECT_EQ(n[0], "skill_selected");
  EXPECT_EQ(n[1], "message_start");
  EXPECT_EQ(n[2], "reasoning_delta");
  EXPECT_EQ(n[n.size() - 2], "usage");
  EXPECT_EQ(n.back(), "message_end");

  // Phases never interleave: reasoning, then tools (each start followed by its end), then text.
  std::vector<std::string> tools;
  // The cursor starts at the first reasoning event, after skill_selected and message_start. The
  // loops have no bounds check of their own; they rely on the closing usage and message_end events
  // to stop them.
  size_t i = 2;
  while (n[i] == "reasoning_delta") ++i;
  // Each pass consumes a start and its end, plus the sources event after a search. The three
  // expected tools thus move the cursor by 3 + 2 + 2 = 7.
  while (n[i] == "tool_call_start") {
    const auto& start = events[i];
    ASSERT_EQ(n[i + 1], "tool_call_end");
    EXPECT_EQ(events[i + 1].data["tool_call_id"], start.data["tool_call_id"]);
    EXPECT_EQ(events[i + 1].data["status"], "done");
    EXPECT_TRUE(events[i + 1].data["duration_ms"].is_number());
    tools.push_back(start.data["name"]);
    i += 2;
    if (start.data["name"] == "kb_search") {
      // The cursor has already passed the search's end event, so this requires the sources to
      // follow it directly, before the next tool starts.
      ASSERT_EQ(n[i], "sources");
      const json& items = events[i].data["items"];
      ASSERT_FALSE(items.empty());
      for (const char* f : {"document_id", "filename", "path", "page", "score"}) EXPECT_TRUE(items[0].contains(f)) << f;
      ++i;
    }
  }
  EXPECT_EQ(tools, (std::vector<std::string>{"kb_search", "file_create", "artifact_create"}));
  ASSERT_EQ(n[i], "text_delta");
  while (n[i] == "text_delta") ++i;
  // Text must run right up to usage with nothing in between. In the shortest case of 13 events the
  // cursor goes 2, 3, 10, 11, and 11 is 13 - 2.
  EXPECT_EQ(i, n.size() - 2);

  // Joins the deltas in arrival order; the result is compared with the stored content further
  // down.
  std::string text;
  json file_result, artifact_result;
  for (const auto& e : events) {
    if (e.name == "text_delta") text += e.data["delta"].get<std::string>();
    // Results are told apart by their shape, not by tool name: a file result has "files", an
    // artifact result has "artifact_id". The search result is expected to have neither.
    if (e.name == "tool_call_end" && e.data["result"].contains("files")) file_result = e.data["result"]["files"][0];
    if (e.name == "tool_call_end" && e.data["result"].contains("artifact_id")) artifact_result = e.data["result"];
  }
  EXPECT_NE(text.find("## "), std::string::npos);
  EXPECT_NE(text.find("| Indicator |"), std::string::npos);
  EXPECT_NE(text.find("```python"), std::string::npos);
  // The string "](name)" is the tail of a Markdown link, so this requires the answer to link to
  // the file just created and not merely mention it. The next check does the same with the
  // artifact's id.
  EXPECT_NE(text.find("](" + file_result["filename"].get<std::string>() + ")"), std::string::npos);
  EXPECT_NE(text.find("](" + artifact_result["artifact_id"].get<std::string>() + ")"), std::string::npos);
  for (const char* f : {"title", "kind", "version", "view", "download_url", "share_path", "visibility"})
    EXPECT_TRUE(artifact_result.contains(f)) << f;
  const json& usage = events[n.size() - 2].data;
  EXPECT_GT(usage["completion_tokens"].get<int>(), 0);
  EXPECT_TRUE(usage["ttft_ms"].is_number());
  EXPECT_TRUE(usage.contains("tokens_per_s"));

  // The stored conversation carries the same answer, a derived title and the answer's deliverables.
  json conv = conversation(id, token);
  EXPECT_FALSE(conv["title"].get<std::string>().empty());
  auto answers = of_role(conv, "assistant");
  ASSERT_EQ(answers.size(), 1u);
  // The id announced in message_start is the one the message is stored under, so a client can
  // refer to the answer while it is still streaming.
  EXPECT_EQ(answers[0]["id"], events[1].data["message_id"]);
  EXPECT_EQ(answers[0]["content"], text);
  EXPECT_EQ(answers[0]["tool_calls"].size(), 3u);
  EXPECT_FALSE(answers[0]["sources"].empty());
  EXPECT_FALSE(answers[0]["reasoning"].get<std::string>().empty());
  EXPECT_EQ(answers[0]["skill_id"], events[0].data["skill_id"]);
  EXPECT_EQ(answers[0]["usage"]["endpoint_name"], "vesk-demo");
  // Three tools ran but two assets are expected, because a search delivers nothing to keep. They
  // come in the order the tools made them, tied to the answer by message_id.
  json assets = body(get("/api/v1/chats/" + id + "/assets", token))["items"];
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0]["kind"], "file");
  EXPECT_EQ(assets[1]["kind"], "artifact");
  EXPECT_EQ(assets[0]["message_id"], answers[0]["id"]);
  // Newest first in the list.
  EXPECT_EQ(body(get("/api/v1/conversations", token))["items"][0]["id"], id);
}

// Builds three exchanges, regenerates the last answer, then edits the second question. The order
// matters, because the edit removes the third exchange that the regeneration needs.
TEST_F(ChatTest, RegenerateReplacesTheLastAnswerAndEditCutsTheRest) {
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  chat({{"conversation_id", id}, {"content", "First question"}}, token);
  chat({{"conversation_id", id}, {"content", "Second question"}}, token);
  chat({{"conversation_id", id}, {"content", "Third question"}}, token);
  json before = conversation(id, token);
  ASSERT_EQ(of_role(before, "user").size(), 3u);
  // Kept to prove that regenerating yields a new message id and not the old row with new text.
  std::string old_answer = of_role(before, "assistant").back()["id"];

  auto regen = chat({{"conversation_id", id}, {"regenerate", true}}, token);
  // Guards the regen[0] access below.
  ASSERT_FALSE(regen.empty());
  json after = conversation(id, token);
  EXPECT_EQ(of_role(after, "user").size(), 3u);
  auto answers = of_role(after, "assistant");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_NE(answers.back()["id"], old_answer);
  // No skill was requested here, so message_start is the first event; with skill_id "auto" in the
  // first test it came second, after skill_selected.
  EXPECT_EQ(answers.back()["id"], regen[0].data["message_id"]);

  // Index 1 is the second of three questions. Editing it drops its old answer and the whole third
  // exchange, then adds a fresh answer, which leaves two questions and two answers.
  std::string second = of_role(after, "user")[1]["id"];
  chat({{"conversation_id", id}, {"content", "Second question, reworded"}, {"edit_message_id", second}}, token);
  json edited = conversation(id, token);
  auto users = of_role(edited, "user");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["content"], "First question");
  EXPECT_EQ(users[1]["content"], "Second question, reworded");
  EXPECT_EQ(of_role(edited, "assistant").size(), 2u);
  // The title taken from the first question survives both the regeneration and an edit further
  // down.
  EXPECT_EQ(edited["title"], "First question");

  // Filled in by chat() with the HTTP status. An unknown message to edit is 404, while
  // regenerating in a conversation without any answer is 409, a conflict with its state.
  int status = 0;
  chat({{"conversation_id", id}, {"content", "x"}, {"edit_message_id", "m-unknown"}}, token, &status);
  EXPECT_EQ(status, 404);
  std::string empty = new_conversation(token);
  chat({{"conversation_id", empty}, {"regenerate", true}}, token, &status);
  EXPECT_EQ(status, 409);
}

// Compacts a conversation of three exchanges and checks that old messages are marked as folded,
// not deleted.
TEST_F(ChatTest, CompactionFoldsEarlierTurnsIntoASummary) {
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  for (const char* q : {"Explain liquidity coverage", "Now explain NSFR", "Compare the two"})
    chat({{"conversation_id", id}, {"content", q}}, token);
  json ctx = body(get("/api/v1/conversations/" + id + "/context", token));
  EXPECT_EQ(ctx["max_context_tokens"], 32768);
  auto r = post("/api/v1/conversations/" + id + "/compact", json::object(), token);
  ASSERT_EQ(r->status, 200);
  json result = body(r);
  // Three exchanges make six messages; the latest exchange stays as it is, so 6 - 2 = 4 are
  // folded.
  EXPECT_EQ(result["folded_messages"], 4);
  EXPECT_LT(result["after_tokens"].get<int>(), result["before_tokens"].get<int>());
  json conv = conversation(id, token);
  ASSERT_TRUE(conv["summary"].is_object());
  EXPECT_NE(conv["summary"]["text"].get<std::string>().find("Explain liquidity coverage"), std::string::npos);
  int folded = 0;
  // Each flag adds 0 or 1. The folded messages are still listed, so the count can be compared with
  // the one reported by the compaction.
  for (const auto& m : conv["messages"]) folded += m["folded"].get<bool>();
  EXPECT_EQ(folded, 4);
  EXPECT_EQ(conv["messages"].back()["folded"], false);
  // Again, with only the latest exchange left: nothing to fold, said as such and nothing changed.
  auto again = post("/api/v1/conversations/" + id + "/compact", json::object(), token);
  EXPECT_EQ(again->status, 409);
  EXPECT_NE(body(again)["detail"].get<std::string>().find("Nothing to compact"), std::string::npos);
  EXPECT_EQ(conversation(id, token)["summary"], conv["summary"]);
}

// A failing model still gives a well-formed stream: the error stands where text and usage would
// be, and message_end closes it.
TEST_F(ChatTest, ModelErrorsArriveAsErrorEvents) {
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  // The first and last cases provoke the failure through words in the message, the middle one
  // through the choice of model.
  struct Case { json request; std::string code; } cases[] = {
      {{{"conversation_id", id}, {"content", "please trigger context_length"}}, "context_length"},
      {{{"conversation_id", id}, {"content", "hello"}, {"model", "vesk-legacy"}}, "model_unavailable"},
      {{{"conversation_id", id}, {"content", "please trigger model_unavailable"}}, "model_unavailable"},
  };
  for (const auto& c : cases) {
    auto n = names(chat(c.request, token));
    ASSERT_EQ(n, (std::vector<std::string>{"message_start", "error", "message_end"})) << c.code;
    // The request is sent a second time to read the code, relying on the same event order as the
    // first. The conversation therefore sees six failed answers before the check below.
    EXPECT_EQ(chat(c.request, token)[1].data["code"], c.code);
  }
  // Failed answers leave no empty assistant message behind.
  for (const auto& m : conversation(id, token)["messages"]) EXPECT_NE(m["role"], "assistant");
}

TEST_F(ChatTest, RequestsAreValidatedBeforeStreaming) {
  std::string token = login("analyst");
  std::string mine = new_conversation(token);
  int status = 0;
  // The admin gets past this check with the same conversation id further down, so the 404 is about
  // ownership: to the analyst it looks as if the conversation did not exist.
  chat({{"conversation_id", "conv-admin-setup"}, {"content", "hi"}}, token, &status);
  EXPECT_EQ(status, 404);
  // Content made of blanks alone counts as empty.
  chat({{"conversation_id", mine}, {"content", "   "}}, token, &status);
  EXPECT_EQ(status, 422);
  chat({{"conversation_id", mine}, {"content", "hi"}, {"model", "no-such-model"}}, token, &status);
  EXPECT_EQ(status, 422);
  // Attachments of another user are refused.
  chat({{"conversation_id", "conv-admin-setup"}, {"content", "hi"}, {"attachment_ids", {"att-markdown"}}}, login("admin"), &status);
  // Here the conversation belongs to the caller, so the 422 comes from the attachment and not from
  // the conversation lookup.
  EXPECT_EQ(status, 422);
  EXPECT_EQ(post("/api/v1/conversations", {{"project_id", "proj-rollout"}}, token)->status, 404);
}

TEST_F(ChatTest, SkillsOutsideTheRoleAreRefusedLikeUnknownOnes) {
  std::string token = login("analyst");
  // Narrows the analyst's role in the database after login, so the token already issued must be
  // held to the new list.
  services().db.exec("UPDATE roles SET skill_ids = ? WHERE id = (SELECT role_id FROM users WHERE username = 'analyst')",
                     {json::array({"skill-general-assistant"}).dump()});
  json listed = body(get("/api/v1/skills", token))["items"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "skill-general-assistant");

  // The skill is checked in two places: when a conversation is created with it, and below when a
  // single chat asks for it. Both must refuse.
  EXPECT_EQ(post("/api/v1/conversations", {{"skill_id", "skill-credit-memo"}}, token)->status, 422);
  std::string id = new_conversation(token, {{"skill_id", "skill-general-assistant"}});
  int status = 0;
  chat({{"conversation_id", id}, {"content", "hi"}, {"skill_id", "skill-credit-memo"}}, token, &status);
  EXPECT_EQ(status, 422);
  // "Auto" picks only among the role's skills.
  for (const auto& e : chat({{"conversation_id", id}, {"content", "draft a credit memo"}, {"skill_id", "auto"}}, token))
    if (e.name == "skill_selected") EXPECT_EQ(e.data["skill_id"], "skill-general-assistant");
  // The administrator's role lists none: every enabled skill.
  EXPECT_EQ(post("/api/v1/conversations", {{"skill_id", "skill-credit-memo"}}, login("admin"))->status, 201);
}

// Sessions, grants and endpoints are kept in memory between requests: each change through the console
// (or any other write) must reach the very next chat, never a copy read before it.
TEST_F(ChatTest, ChatsHeedRevokedGrantsDisabledEndpointsAndAccountsAtOnce) {
  std::string admin = login("admin");
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  // Status 200 does not prove an answer, since model errors also arrive in a 200 stream; a
  // text_delta does.
  auto answered = [](const std::vector<SseEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const SseEvent& e) { return e.name == "text_delta"; });
  };
  int status = 0;
  // A first successful chat gives the baseline and lets the server read session, grants and
  // endpoint once, so that the later steps can catch a stale copy.
  ASSERT_TRUE(answered(chat({{"conversation_id", id}, {"content", "hi"}}, token, &status)));
  ASSERT_EQ(status, 200);

  // The role starts out as JSON null and stays so if the list lacks role-analyst, which the ASSERT
  // after the loop catches.
  json role, roles = body(get("/api/v1/admin/roles", admin));
  for (const auto& r : roles["items"])
    if (r["id"] == "role-analyst") role = r;
  ASSERT_FALSE(role.is_null());
  json granted = role["model_ids"];
  ASSERT_FALSE(granted.empty());
  // The patch sends the whole role back without its id, so that model_ids is the one field that
  // changes.
  json revoked = role;
  revoked.erase("id");
  revoked["model_ids"] = json::array();
  ASSERT_EQ(patch("/api/v1/admin/roles/role-analyst", revoked, admin)->status, 200);
  chat({{"conversation_id", id}, {"content", "hi"}}, token, &status);
  EXPECT_EQ(status, 403) << "a model no longer granted is refused";

  // The grant has to come back before the endpoint is disabled; otherwise the 403 for the model
  // would hide what the endpoint step is meant to show.
  revoked["model_ids"] = granted;
  ASSERT_EQ(patch("/api/v1/admin/roles/role-analyst", revoked, admin)->status, 200);
  EXPECT_TRUE(answered(chat({{"conversation_id", id}, {"content", "hi"}}, token, &status))) << "granted again";

  // Unlike a revoked grant, a disabled endpoint does not refuse the request: the stream opens with
  // 200 and carries a model_unavailable error.
  ASSERT_EQ(patch("/api/v1/admin/endpoints/ep-demo", {{"enabled", false}}, admin)->status, 200);
  auto events = chat({{"conversation_id", id}, {"content", "hi"}}, token, &status);
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(answered(events)) << "a disabled endpoint answers nothing";
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const SseEvent& e) {
    return e.name == "error" && e.data["code"] == "model_unavailable";
  }));
  ASSERT_EQ(patch("/api/v1/admin/endpoints/ep-demo", {{"enabled", true}}, admin)->status, 200);
  EXPECT_TRUE(answered(chat({{"conversation_id", id}, {"content", "hi"}}, token, &status))) << "enabled again";

  ASSERT_EQ(patch("/api/v1/admin/users/user-analyst", {{"is_active", false}}, admin)->status, 200);
  chat({{"conversation_id", id}, {"content", "hi"}}, token, &status);
  EXPECT_EQ(status, 401) << "the session of a disabled account ends";
  // A write made around the console (an upgrade, a script) is heeded too.
  std::string other = login("admin");
  // Revokes the tokens of the admin account as a whole, including the one used for the patches
  // above, so this step has to stay last.
  services().db.exec("UPDATE tokens SET revoked = 1 WHERE user_id = 'user-admin'");
  EXPECT_EQ(get("/api/v1/conversations", other)->status, 401);
}

TEST_F(ChatTest, DamagedMessageRowsStillMakeAValidConversation) {
  std::string token = login("analyst");
  std::string id = new_conversation(token);
  // The question must lead to a search, so that tool_calls holds something before it is damaged;
  // an empty array afterwards then proves the fallback.
  chat({{"conversation_id", id}, {"content", "search the knowledge for the liquidity policy"}}, token);
  json before = conversation(id, token);
  ASSERT_GE(before["messages"].size(), 2u);
  json answer = of_role(before, "assistant").back();
  EXPECT_TRUE(answer["tool_calls"].is_array());
  EXPECT_FALSE(answer["tool_calls"].empty());
  // Text cut in the middle of a character, and JSON columns that no longer parse.
  services().db.exec("UPDATE messages SET content = ?, tool_calls = '[{\"id\":', sources = 'null', usage = '{' "
                     "WHERE id = ?", {std::string("cut \xD0"), answer["id"].get<std::string>()});
  auto r = get("/api/v1/conversations/" + id, token);
  ASSERT_EQ(r->status, 200);
  json after = json::parse(r->body);  // throws on text that is not JSON
  json damaged = of_role(after, "assistant").back();
  // The byte D0 opens a two-byte UTF-8 character whose second byte is missing. It is replaced by
  // U+FFFD, which is EF BF BD in UTF-8, and the text before it stays.
  EXPECT_EQ(damaged["content"], std::string("cut \xEF\xBF\xBD"));
  // The fallback depends on the field: a broken tool_calls becomes an empty array, a broken usage
  // becomes null.
  EXPECT_EQ(damaged["tool_calls"], json::array());
  EXPECT_TRUE(damaged["sources"].is_null());  // stored JSON null is JSON
  EXPECT_TRUE(damaged["usage"].is_null());
  EXPECT_EQ(damaged["folded"], false);
  // Everything else is as before.
  json user = of_role(after, "user").front();
  EXPECT_EQ(user, of_role(before, "user").front());
  EXPECT_EQ(after["id"], id);
  EXPECT_TRUE(after["summary"].is_null());
}

// On a database file a conversation is written out as its rows are read, while the first bytes travel.
class StreamedConversationTest : public ChatTest {
 protected:
  // Points the database at a file in this test's own directory, which is created first.
  void configure(Config& cfg) override {
    std::filesystem::create_directories(dir_);
    cfg.db_path = (dir_ / "vesk.db").string();
  }
  // The base fixture is torn down first, so the directory is not deleted under a database still in
  // use.
  void TearDown() override {
    ChatTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // Text beyond ASCII in every place a message carries text: two-, three- and four-byte characters.
  static std::string content_of(int i, size_t pad) { return "Ответ " + std::to_string(i) + " — ✓ 😀 " + std::string(pad, 'x'); }
  // A conversation of the analyst with `count` messages whose contents are `pad` bytes and more.
  std::string long_conversation(const std::string& token, int count, size_t pad) {
    // Rows are inserted directly, which makes size and content exact and avoids hundreds of chats.
    // Message ids run from m-0 in each call, so a second call in the same test would repeat them.
    std::string id = new_conversation(token);
    services().db.transaction([&] {
      // seq counts from 1 while i counts from 0. Even i is a user message and odd i an answer, so
      // m-0 has seq 1 and is a question.
      for (int i = 0; i < count; ++i)
        services().db.exec("INSERT INTO messages (id, conversation_id, seq, role, content, created_at, tool_calls, reasoning) "
                           "VALUES (?, ?, ?, ?, ?, '2027-01-01T00:00:00Z', ?, ?)",
                           {"m-" + std::to_string(i), id, i + 1, i % 2 ? "assistant" : "user", content_of(i, pad),
                            R"([{"id":"t","name":"kb_search","arguments":{"q":"Ёж 😀"},"status":"done"}])", "Думаю…"});
      // The column holds plain text; the API returns it wrapped in an object under "text".
      services().db.exec("UPDATE conversations SET summary = 'Сводка' WHERE id = ?", {id});
    });
    return id;
  }
  // The process id separates parallel runs and the test name separates tests within one run. gtest
  // has the current test set by the time a fixture is constructed, so its name is available here.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("vesk-streamed-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(StreamedConversationTest, ALongConversationArrivesWholeInOrderAndAsAscii) {
  std::string token = login("analyst");
  // Several pieces of the stream, with characters beyond ASCII across their edges.
  const int count = 300;
  // The padding alone is 300 * 1500 = 450,000 bytes.
  std::string id = long_conversation(token, count, 1500);
  auto r = get("/api/v1/conversations/" + id, token);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_TRUE(std::all_of(r->body.begin(), r->body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  json conv = json::parse(r->body);
  EXPECT_EQ(conv["id"], id);
  EXPECT_EQ(conv["summary"]["text"], "Сводка");
  ASSERT_EQ(conv["messages"].size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const json& m = conv["messages"][i];
    // An ASSERT, so one missing or swapped message stops the loop instead of failing for each
    // message after it.
    ASSERT_EQ(m["id"], "m-" + std::to_string(i));
    EXPECT_EQ(m["content"], content_of(i, 1500));
    EXPECT_EQ(m["tool_calls"][0]["arguments"]["q"], "Ёж 😀");
    EXPECT_EQ(m["reasoning"], "Думаю…");
  }
  // Refusals still come whole, with their status, before anything is streamed.
  auto missing = get("/api/v1/conversations/c-none", token);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json::parse(missing->body)["detail"], "Conversation not found");
  EXPECT_EQ(get("/api/v1/conversations/" + id, login("admin"))->status, 404);
}

// Clients that stop reading or disconnect during a long answer must not block other reads or
// writes.
TEST_F(StreamedConversationTest, ReadersThatStallOrLeaveMidwayHoldNoReadConnection) {
  std::string token = login("analyst");
  // About 20 MB: far more than the connection buffers take, so the server is still writing when each
  // reader stalls or goes.
  std::string id = long_conversation(token, 400, 50000);
  // Written by hand for a raw socket, because a client that reads the whole answer could neither
  // stall nor leave midway.
  const std::string request = "GET /api/v1/conversations/" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              token + "\r\n\r\n";
  // Returns once the first bytes, at most 4096, have come in, which shows the server is already
  // sending. The caller owns the descriptor and has to close it.
  const auto open_reader = [&] {
    int fd = connect_loopback(port_, 20);
    EXPECT_GE(fd, 0);
    // MSG_NOSIGNAL makes sending to a closed connection return an error instead of raising
    // SIGPIPE, which would end the whole test process.
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buf[4096];
    EXPECT_GT(recv(fd, buf, sizeof buf, 0), 0) << "the answer starts";
    return fd;
  };
  // More readers than the database has read connections, in each way: one that kept a read connection
  // while its client stalls, or after it left, would leave the reads below waiting.
  std::vector<int> stalled;
  // These six stay open and unread until the end of the test; the six on the next line are closed
  // right after their first bytes.
  for (int i = 0; i < 6; ++i) stalled.push_back(open_reader());
  for (int i = 0; i < 6; ++i) close(open_reader());
  EXPECT_EQ(get("/api/v1/conversations", token)->status, 200);
  auto r = get("/api/v1/conversations/" + id, token);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["messages"].size(), 400u);
  // A write has to get through as well while the stalled readers are still connected.
  EXPECT_EQ(patch("/api/v1/conversations/" + id, {{"title", "Still writable"}}, token)->status, 200);
  EXPECT_EQ(conversation(id, token)["title"], "Still writable");
  // Closed after the checks on purpose: closing earlier would end the stall they are meant to run
  // against.
  for (int fd : stalled) close(fd);
}

TEST_F(ChatTest, ConversationRecordsAndProjects) {
  std::string token = login("analyst");
  // "auto" is a request to choose per message, not a skill, so it is stored as null, as checked
  // below.
  std::string id = new_conversation(token, {{"project_id", "proj-basel"}, {"skill_id", "auto"}, {"model", "vesk-small"}});
  json conv = conversation(id, token);
  EXPECT_EQ(conv["project_id"], "proj-basel");
  EXPECT_TRUE(conv["skill_id"].is_null());
  EXPECT_EQ(conv["model"], "vesk-small");
  auto events = chat({{"conversation_id", id}, {"content", "search the project"}}, token);
  for (const auto& e : events)
    if (e.name == "tool_call_start") {
      // Inside a project the search runs over the project's files with project_search, where the
      // earlier test without a project got kb_search. The mode matches the "prompted" tool_mode
      // that the model list reports.
      EXPECT_EQ(e.data["name"], "project_search");
      EXPECT_EQ(e.data["mode"], "prompted");
    }
  EXPECT_EQ(patch("/api/v1/conversations/" + id, {{"title", "Renamed"}}, token)->status, 200);
  EXPECT_EQ(conversation(id, token)["title"], "Renamed");
  EXPECT_EQ(del("/api/v1/conversations/" + id, token)->status, 204);
  EXPECT_EQ(get("/api/v1/conversations/" + id, token)->status, 404);

  json projects = body(get("/api/v1/projects", token))["items"];
  std::vector<std::string> ids;
  for (const auto& p : projects) ids.push_back(p["id"]);
  // The pair of checks shows that the list is filtered by user: one project is present, the other
  // absent, and fetching the absent one directly gives 404.
  EXPECT_NE(std::find(ids.begin(), ids.end(), "proj-basel"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "proj-rollout"), ids.end());
  json basel = body(get("/api/v1/projects/proj-basel", token));
  EXPECT_EQ(basel["file_count"].get<size_t>(), basel["files"].size());
  EXPECT_EQ(get("/api/v1/projects/proj-rollout", token)->status, 404);

  // What the probe of the demo's endpoint found out about the scripted models.
  json models = body(get("/api/v1/models", token))["items"];
  // The checks below go by position, so both the number and the order of the models matter.
  ASSERT_EQ(models.size(), 4u);
  EXPECT_EQ(models[0]["name"], "Vesk Large 70B");
  EXPECT_EQ(models[0]["supports_vision"], true);
  EXPECT_EQ(models[1]["tool_mode"], "prompted");
  EXPECT_EQ(models[2]["healthy"], false);  // listed, but it answers nothing
  EXPECT_EQ(models[3]["healthy"], true);
  EXPECT_FALSE(models[3].contains("supports_vision"));  // an image request fails on its side: not known
  json skills = body(get("/api/v1/skills", token))["items"];
  int builtin = 0, defaults = 0;
  for (const auto& s : skills) {
    // The comparison adds 0 or 1. A skill counts as built in when its source says so and it also
    // has a string key.
    builtin += s["source"] == "builtin" && s["builtin_key"].is_string();
    defaults += s["is_default"].get<bool>();
  }
  EXPECT_EQ(builtin, 17);
  // Exactly one skill may be the default; none or two would both fail.
  EXPECT_EQ(defaults, 1);
}

}  // namespace
}  // namespace vesk::test
