/*
 * Tests the administration API and the upstream model client, mostly end to end. A test signs in,
 * calls routes over HTTP and compares the JSON that comes back, at times with the database or the
 * captured log beside it. FakeOpenAi plays the model endpoint: an endpoint record is created with
 * its base URL, a probe stores the models found there, and only then can a chat be answered by it.
 * That order of create, probe and chat runs through the tests that use a live fake. The
 * UpstreamUnits tests at the end call the parsing, merging, error and sealing functions directly,
 * with no server.
 */
#include <regex>

#include "admin/settings_store.h"
#include "core/secret_box.h"
#include "fake_openai.h"
#include "harness.h"
#include "upstream/openai_client.h"
#include "upstream/probe.h"

namespace vesk::test {
namespace {

// Every administration route with a concrete path. Each area that adds /admin routes adds its rows
// here; AdminRoutesAreAllListed fails until it does.
struct AdminRoute {
  // Compared with the method of the registered route, and also what AdminTest::call uses to pick
  // the client function, so it must be written in capitals.
  const char* method;
  // A full path with made-up ids in place of the pattern's variable parts. It has to match the
  // route's pattern from start to end, but the ids need not exist, since access is refused before
  // a record is looked up.
  const char* path;
};
// Order has no meaning here. AdminRoutesAreAllListed checks from the registered routes to these
// rows and not the other way round, so a row must be taken out by hand when its route goes.
const AdminRoute kAdminRoutes[] = {
    {"GET", "/api/v1/admin/status"},
    {"GET", "/api/v1/admin/settings"},
    {"PATCH", "/api/v1/admin/settings"},
    {"GET", "/api/v1/admin/endpoints"},
    {"POST", "/api/v1/admin/endpoints"},
    {"PATCH", "/api/v1/admin/endpoints/ep-1"},
    {"DELETE", "/api/v1/admin/endpoints/ep-1"},
    {"POST", "/api/v1/admin/endpoints/ep-1/probe"},
    {"GET", "/api/v1/admin/endpoints/ep-1/metrics"},
    {"POST", "/api/v1/admin/kb/kb-1/folders"},
    {"PATCH", "/api/v1/admin/kb/kb-1/folders/f-1"},
    {"DELETE", "/api/v1/admin/kb/kb-1/folders/f-1"},
    {"POST", "/api/v1/admin/kb/kb-1/move"},
    {"DELETE", "/api/v1/admin/kb/kb-1/documents/d-1"},
    {"POST", "/api/v1/admin/kb/kb-1/documents"},
    {"GET", "/api/v1/admin/audit"},
    {"GET", "/api/v1/admin/audit/export"},
    {"GET", "/api/v1/admin/audit/verify"},
    {"GET", "/api/v1/admin/audit/sinks/status"},
    {"POST", "/api/v1/admin/audit/sinks/test"},
    {"GET", "/api/v1/admin/retention/policies"},
    {"PUT", "/api/v1/admin/retention/policies"},
    {"POST", "/api/v1/admin/retention/run"},
    {"GET", "/api/v1/admin/retention/runs"},
    {"GET", "/api/v1/admin/connectors"},
    {"POST", "/api/v1/admin/connectors"},
    {"PATCH", "/api/v1/admin/connectors/con-1"},
    {"DELETE", "/api/v1/admin/connectors/con-1"},
    {"POST", "/api/v1/admin/connectors/con-1/test"},
    {"POST", "/api/v1/admin/connectors/con-1/sync"},
    {"GET", "/api/v1/admin/connectors/con-1/runs"},
    {"GET", "/api/v1/admin/users"},
    {"POST", "/api/v1/admin/users"},
    {"PATCH", "/api/v1/admin/users/u-1"},
    {"DELETE", "/api/v1/admin/users/u-1"},
    {"POST", "/api/v1/admin/users/u-1/reset-password"},
    {"POST", "/api/v1/admin/users/u-1/legal-hold"},
    {"POST", "/api/v1/admin/users/u-1/erase"},
    {"GET", "/api/v1/admin/users/u-1/export"},
    {"GET", "/api/v1/admin/roles"},
    {"POST", "/api/v1/admin/roles"},
    {"PATCH", "/api/v1/admin/roles/r-1"},
    {"DELETE", "/api/v1/admin/roles/r-1"},
    {"GET", "/api/v1/admin/departments"},
    {"POST", "/api/v1/admin/departments"},
    {"PATCH", "/api/v1/admin/departments/d-1"},
    {"DELETE", "/api/v1/admin/departments/d-1"},
    {"POST", "/api/v1/admin/sso/ldap/test"},
    {"GET", "/api/v1/admin/usage"},
    {"GET", "/api/v1/admin/usage/summary"},
    {"GET", "/api/v1/admin/metrics/overview"},
    {"GET", "/api/v1/admin/system/metrics"},
    {"POST", "/api/v1/admin/kb"},
    {"PATCH", "/api/v1/admin/kb/kb-1"},
    {"DELETE", "/api/v1/admin/kb/kb-1"},
    {"POST", "/api/v1/admin/kb/kb-1/reindex"},
    {"GET", "/api/v1/admin/kb/kb-1/reindex"},
    {"GET", "/api/v1/admin/skills"},
    {"POST", "/api/v1/admin/skills"},
    {"POST", "/api/v1/admin/skills/import/preview"},
    {"POST", "/api/v1/admin/skills/import"},
    {"GET", "/api/v1/admin/skills/export"},
    {"GET", "/api/v1/admin/skills/s-1/export"},
    {"PATCH", "/api/v1/admin/skills/s-1"},
    {"DELETE", "/api/v1/admin/skills/s-1"},
    {"POST", "/api/v1/admin/skills/s-1/reset"},
};

// Adds to ServerTest the helpers for endpoints, models and chat events. Those that return pointers
// point into the JSON or event list passed in, so a caller keeps that value in a named variable
// while it uses the result.
class AdminTest : public ServerTest {
 protected:
  // Sends any listed route by its method name. An empty token sends no authorization header at
  // all, which is how the 401 case is made. GET and DELETE drop the body, and a method that is not
  // named here goes out as POST. The result holds no response when the connection itself fails.
  httplib::Result call(const std::string& method, const std::string& path, const std::string& token, const json& b = json::object()) {
    httplib::Headers h = token.empty() ? httplib::Headers{} : auth(token);
    if (method == "GET") return client_->Get(path, h);
    if (method == "DELETE") return client_->Delete(path, h);
    if (method == "PUT") return client_->Put(path, h, b.dump(), "application/json");
    if (method == "PATCH") return client_->Patch(path, h, b.dump(), "application/json");
    return client_->Post(path, h, b.dump(), "application/json");
  }
  // Checks with EXPECT because googletest's ASSERT macros return without a value and so do not
  // compile in a function that returns one. On a refusal the error body is returned, and the
  // caller's later checks then fail on it.
  json create_endpoint(const std::string& token, const json& fields) {
    auto r = post("/api/v1/admin/endpoints", fields, token);
    EXPECT_EQ(r->status, 201) << r->body;
    return body(r);
  }
  json probe(const std::string& token, const std::string& id) { return probe_and_grant(token, id); }
  // Reads the record back through the list route, so tests see what was stored and not what a
  // create or probe call answered. An unknown id gives JSON null.
  json endpoint(const std::string& token, const std::string& id) {
    json list = body(get("/api/v1/admin/endpoints", token));
    for (const auto& e : list["items"])
      if (e["id"] == id) return e;
    return nullptr;
  }
  std::string new_conversation(const std::string& token) {
    auto r = post("/api/v1/conversations", json::object(), token);
    EXPECT_EQ(r->status, 201);
    return body(r)["id"];
  }
  // Finds a model by its own id; a name that stands only among a model's aliases is not found.
  // Returns nullptr when there is none, so callers assert the pointer before they dereference it.
  static const json* find_model(const json& models, const std::string& id) {
    for (const auto& m : models)
      if (m["id"] == id) return &m;
    return nullptr;
  }
  // Joins the text pieces in the order they arrived, which gives the whole answer as the reader
  // saw it, over several model turns if a tool was called. Events of other kinds are passed over.
  static std::string text_of(const std::vector<SseEvent>& events) {
    std::string text;
    for (const auto& e : events)
      if (e.name == "text_delta") text += e.data["delta"].get<std::string>();
    return text;
  }
  // The earliest event of that name, or nullptr. Tests use the nullptr both ways: to require that
  // an event came, and to require that no error did.
  static const SseEvent* first(const std::vector<SseEvent>& events, const std::string& name) {
    for (const auto& e : events)
      if (e.name == name) return &e;
    return nullptr;
  }
};

// Runs the table twice, once as a signed-in user without administration rights (403) and once with
// no token (401). The state is then read back as admin, because a route could answer 403 and still
// have done its work first.
TEST_F(AdminTest, EveryAdminRouteRefusesOthersAndChangesNothing) {
  std::string analyst = login("analyst");
  for (const auto& route : kAdminRoutes) {
    // One body suits several routes: name and base_url would create an endpoint, brand_name would
    // change the settings. If a refused call were carried out after all, the endpoint count or the
    // brand checked at the end would show it.
    auto r = call(route.method, route.path, analyst, {{"name", "x"}, {"base_url", "http://127.0.0.1:9/v1"}, {"brand_name", "Taken"}});
    ASSERT_TRUE(r);
    // The paths name records such as kb-1 that need not exist, so 403 instead of 404 also shows
    // that access is decided before the lookup.
    EXPECT_EQ(r->status, 403) << route.method << " " << route.path;
    EXPECT_EQ(call(route.method, route.path, "")->status, 401) << route.method << " " << route.path;
  }
  std::string admin = login("admin");
  json endpoints = body(get("/api/v1/admin/endpoints", admin))["items"];
  ASSERT_EQ(endpoints.size(), 1u) << endpoints.dump();  // the demo's own, as seeded
  EXPECT_EQ(endpoints[0]["name"], "vesk-demo");
  EXPECT_EQ(body(get("/api/v1/admin/settings", admin))["brand_name"], "Vesk");
}

// Walks the routes the running server has registered, so a new administration route is caught
// without anyone remembering this test. It checks two things: that the route demands
// Access::Admin, and that the table has a row for it, which puts it under the refusal test above.
TEST_F(AdminTest, AdminRoutesAreAllListed) {
  for (const Route& route : app_->routes()) {
    // rfind with position 0 can match only at the start, so this is a plain prefix test on the
    // pattern's text.
    if (route.pattern.rfind(kAdminPathPrefix, 0) != 0) continue;
    EXPECT_EQ(route.access, Access::Admin) << route.pattern;
    std::regex pattern(route.pattern);
    // regex_match needs the whole path to fit. A row for the users list therefore does not cover
    // the route of a single user, and a GET row does not cover the PATCH on the same path.
    bool listed = std::any_of(std::begin(kAdminRoutes), std::end(kAdminRoutes), [&](const AdminRoute& row) {
      return route.method == row.method && std::regex_match(std::string(row.path), pattern);
    });
    EXPECT_TRUE(listed) << route.method << " " << route.pattern << " has no row in kAdminRoutes";
  }
}

// Follows one endpoint from refused forms through creation, renaming and key removal to deletion.
// At several steps the key is searched for in what the server sends or stores.
TEST_F(AdminTest, EndpointFormIsCheckedAndTheKeyStaysOnTheServer) {
  std::string admin = login("admin");
  const std::string key = "sk-test-9f8e7d6c5b4a";
  struct Bad {
    // Each form has one wrong field, so the field named in the error is unambiguous. In the last
    // form the key sits inside an object where a string is expected, which tests that a type error
    // does not quote the value it refused.
    json fields;
    const char* field;
  };
  const Bad bad[] = {
      {{{"name", "a"}, {"base_url", "ftp://10.0.0.5/v1"}}, "base_url"},
      {{{"name", "a"}, {"base_url", "http://user@10.0.0.5/v1"}}, "base_url"},
      {{{"name", " "}, {"base_url", "http://10.0.0.5/v1"}}, "name"},
      {{{"name", "a"}, {"base_url", "http://10.0.0.5/v1"}, {"weight", 0}}, "weight"},
      {{{"name", "a"}, {"base_url", "http://10.0.0.5/v1"}, {"request_overrides", json::array()}}, "request_overrides"},
      {{{"name", "a"}, {"base_url", "http://10.0.0.5/v1"}, {"enabled", "yes"}}, "enabled"},
      {{{"name", "a"}, {"base_url", "http://10.0.0.5/v1"}, {"api_key", {{"k", key}}}}, "api_key"},
  };
  for (const auto& b : bad) {
    auto r = post("/api/v1/admin/endpoints", b.fields, admin);
    EXPECT_EQ(r->status, 422) << b.fields.dump();
    // The error location is a pair, the word body and then the field name, so index 1 is the field
    // a form would mark.
    EXPECT_EQ(body(r)["detail"][0]["loc"][1], b.field);
    EXPECT_EQ(r->body.find(key), std::string::npos);
  }
  EXPECT_EQ(body(get("/api/v1/admin/endpoints", admin))["items"].size(), 1u);  // only the demo's own

  // The base URL is given with a trailing slash and comes back without it. The reply tells only
  // that a key is set, through api_key_set, and never carries an api_key field.
  json ep = create_endpoint(admin, {{"name", "dc-a"}, {"base_url", "http://10.0.0.5:8000/v1/"}, {"api_key", key},
                                    {"weight", 2.5}, {"request_overrides", {{"temperature", 0.2}}}});
  EXPECT_EQ(ep["base_url"], "http://10.0.0.5:8000/v1");
  EXPECT_EQ(ep["api_key_set"], true);
  EXPECT_FALSE(ep.contains("api_key"));
  EXPECT_EQ(ep["weight"], 2.5);
  EXPECT_EQ(ep["enabled"], true);
  // Null means not probed yet, which is distinct from false, a probe that failed.
  EXPECT_TRUE(ep["healthy"].is_null());
  EXPECT_EQ(ep["request_overrides"], (json{{"temperature", 0.2}}));
  // Sealed at rest: the database never holds the key as written.
  auto row = services().db.one("SELECT api_key_sealed FROM endpoints WHERE id = ?", {ep["id"].get<std::string>()});
  EXPECT_EQ((*row)["api_key_sealed"].get<std::string>().find(key), std::string::npos);

  std::string id = ep["id"];
  // Without an api_key field the stored key stays; null removes it.
  json renamed = body(patch("/api/v1/admin/endpoints/" + id, {{"name", "dc-a-renamed"}, {"enabled", false}}, admin));
  // The PATCH named two fields, and the key it did not name is still set afterwards. A form can
  // thus save a record without ever having been shown its key.
  EXPECT_EQ(renamed["name"], "dc-a-renamed");
  EXPECT_EQ(renamed["enabled"], false);
  EXPECT_EQ(renamed["api_key_set"], true);
  EXPECT_EQ(body(patch("/api/v1/admin/endpoints/" + id, {{"api_key", nullptr}}, admin))["api_key_set"], false);
  EXPECT_EQ(body(get("/api/v1/admin/endpoints", admin)).dump().find(key), std::string::npos);

  EXPECT_EQ(patch("/api/v1/admin/endpoints/nope", {{"name", "x"}}, admin)->status, 404);
  // The second delete of the same id must give 404, not 204 again, and a probe of the deleted
  // endpoint must not find it either.
  EXPECT_EQ(del("/api/v1/admin/endpoints/" + id, admin)->status, 204);
  EXPECT_EQ(del("/api/v1/admin/endpoints/" + id, admin)->status, 404);
  EXPECT_EQ(post("/api/v1/admin/endpoints/" + id + "/probe", json::object(), admin)->status, 404);
}

// Traces a probe from its reply to the stored record and on to the model list that ordinary users
// get. The fake is built with the key it accepts, so the probe succeeds only if the sealed key is
// opened and sent correctly.
TEST_F(AdminTest, ProbeRecordsModelsCapabilitiesAndHealth) {
  FakeOpenAi fake({"sk-live-123456"});
  std::string admin = login("admin");
  json ep = create_endpoint(admin, {{"name", "fake"}, {"base_url", fake.base_url()}, {"api_key", "sk-live-123456"}});
  json result = probe(admin, ep["id"]);
  EXPECT_TRUE(result["error"].is_null()) << result.dump();
  EXPECT_TRUE(result["ttft_ms"].is_number());
  ASSERT_EQ(result["models"].size(), 3u) << result.dump();  // fake-chat-latest is an alias, not a model

  json stored = endpoint(admin, ep["id"]);
  EXPECT_EQ(stored["healthy"], true);
  EXPECT_TRUE(stored["last_checked_at"].is_string());
  EXPECT_TRUE(stored["last_error"].is_null());
  const json* chat = find_model(stored["models"], "fake-chat");
  const json* vision = find_model(stored["models"], "fake-vision");
  const json* prompted = find_model(stored["models"], "fake-prompted");
  // Stops the test before the pointers are dereferenced, and prints the stored record to show
  // which model was not found.
  ASSERT_TRUE(chat && vision && prompted) << stored.dump();
  EXPECT_EQ((*chat)["aliases"], json::array({"fake-chat-latest"}));
  EXPECT_EQ((*chat)["context_length"], 32768);
  // The tool mode and vision flags differ between the fake's models, so they must be worked out
  // for each model and not once for the endpoint.
  EXPECT_EQ((*chat)["tool_mode"], "native");
  EXPECT_EQ((*chat)["supports_vision"], false);
  EXPECT_EQ((*vision)["supports_vision"], true);
  EXPECT_EQ((*prompted)["tool_mode"], "prompted");
  for (const auto& a : fake.authorizations()) EXPECT_EQ(a, "Bearer sk-live-123456");

  // The models are what people now choose from, beside those of the demo's own endpoint.
  json models = body(get("/api/v1/models", login("analyst")))["items"];
  const json* offered = find_model(models, "fake-chat");
  ASSERT_TRUE(offered) << models.dump();
  EXPECT_EQ((*offered)["aliases"], json::array({"fake-chat-latest"}));
  // The same number is called context_length on the stored endpoint and context_window in the
  // users' list; a rename on one side needs care on the other.
  EXPECT_EQ((*offered)["context_window"], 32768);
  EXPECT_EQ((*offered)["endpoint_name"], "fake");
  EXPECT_EQ((*offered)["healthy"], true);
  EXPECT_NE(find_model(models, "vesk-large"), nullptr);
}

// A subclass of its own, so that the short probe timeout applies to the dead endpoint test and not
// to the AdminTest cases that probe a live fake.
class DeadEndpointTest : public AdminTest {
 protected:
  void configure(Config& cfg) override { cfg.probe_timeout_ms = 400; }
};

// Covers two ways an endpoint can be dead: nothing listens on the port, or something listens and
// never answers. The first is refused at once, the second ends only through the timeout, and the
// error texts must tell them apart.
TEST_F(DeadEndpointTest, ProbeOfADeadEndpointRecordsTheErrorWithinTheTimeout) {
  std::string admin = login("admin");
  int closed_port;
  {
    // The fake lives just for this block. Its destructor frees the port, which leaves a number
    // that was valid a moment ago and on which nothing listens now. The prefix is cut off by its
    // length, and stoi stops at the first character that is not a digit, so a path after the port
    // does no harm.
    FakeOpenAi gone;
    closed_port = std::stoi(gone.base_url().substr(std::string("http://127.0.0.1:").size()));
  }
  FakeOpenAi silent({.hang = true});
  struct Case {
    std::string base_url;
    const char* error_part;
  };
  const Case cases[] = {{"http://127.0.0.1:" + std::to_string(closed_port) + "/v1", "Cannot connect"},
                        {silent.base_url(), "in time"}};
  for (const auto& c : cases) {
    json ep = create_endpoint(admin, {{"name", "dead"}, {"base_url", c.base_url}});
    auto t0 = std::chrono::steady_clock::now();
    json result = probe(admin, ep["id"]);
    auto took = std::chrono::steady_clock::now() - t0;
    // Five seconds is far above the configured 400 ms. The margin allows for a slow machine and
    // for more than one request in a probe, while a probe that hangs without a limit would still
    // be caught.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.base_url;
    ASSERT_TRUE(result["error"].is_string()) << result.dump();
    EXPECT_NE(result["error"].get<std::string>().find(c.error_part), std::string::npos) << result["error"];
    json stored = endpoint(admin, ep["id"]);
    EXPECT_EQ(stored["healthy"], false);
    // The administrator sees the same text later in the list as in the direct answer to the probe.
    EXPECT_EQ(stored["last_error"], result["error"]);
    EXPECT_TRUE(stored["last_checked_at"].is_string());
  }
  // Configured but nothing answers (the demo's own endpoint switched off): the chat says no model is available.
  ASSERT_EQ(patch("/api/v1/admin/endpoints/ep-demo", {{"enabled", false}}, admin)->status, 200);
  std::string analyst = login("analyst");
  auto events = chat({{"conversation_id", new_conversation(analyst)}, {"content", "Hello?"}}, analyst);
  // The failure arrives as an event inside the stream, and message_end still closes it, so a
  // client can rely on that last event after an error too.
  const SseEvent* error = first(events, "error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->data["code"], "model_unavailable");
  EXPECT_EQ(events.back().name, "message_end");
}

// Follows one question through two model turns. In the first the model asks for file_create, the
// server runs it, and the second turn sends the result back and gets the final text. The test then
// looks at the same exchange from four sides: the events, the requests the fake received, the
// stored conversation and the endpoint's metrics.
TEST_F(AdminTest, ChatStreamsTheRealModelsTextToolCallAndUsage) {
  FakeOpenAi fake;
  std::string admin = login("admin");
  // Besides two overrides that should reach the model, this one sets stream to false. That one
  // must lose, because the answer is read as a stream.
  json ep = create_endpoint(admin, {{"name", "gpu-fake"}, {"base_url", fake.base_url()},
                                    {"request_overrides", {{"temperature", 0.3}, {"chat_template_kwargs", {{"enable_thinking", false}}}, {"stream", false}}}});
  probe(admin, ep["id"]);
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"global_instructions", "Always answer like a pirate."}, {"default_model", "fake-chat"}}, admin)->status, 200);
  // The probe sends chat requests of its own. Counting them first lets the checks below find the
  // conversation's turns: with n requests so far, the turns are at n and n + 1.
  size_t before = fake.chat_requests().size();

  std::string analyst = login("analyst");
  std::string conv = new_conversation(analyst);
  auto events = chat({{"conversation_id", conv}, {"content", "Please save this with file_create."}}, analyst);
  ASSERT_FALSE(events.empty());
  const SseEvent* start = first(events, "message_start");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->data["model"], "fake-chat");  // the default model of the settings
  EXPECT_EQ(start->data["endpoint_name"], "gpu-fake");
  const SseEvent* call = first(events, "tool_call_start");
  const SseEvent* done = first(events, "tool_call_end");
  ASSERT_TRUE(call && done);
  EXPECT_EQ(call->data["name"], "file_create");
  EXPECT_EQ(call->data["arguments"]["filename"], "notes.txt");  // arguments arrived in two pieces
  // The id ties the end event to its start, and the same id must reappear in the tool message sent
  // to the model in the second turn.
  EXPECT_EQ(done->data["tool_call_id"], call->data["tool_call_id"]);
  EXPECT_EQ(done->data["status"], "done");
  EXPECT_EQ(done->data["result"]["files"][0]["filename"], "notes.txt");
  // Compares just the beginning of the text, as rfind at position 0 gives 0 only if the answer
  // starts with these words.
  EXPECT_EQ(text_of(events).rfind("The tool answered: Created the file notes.txt", 0), 0u) << text_of(events);
  const SseEvent* usage = first(events, "usage");
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->data["prompt_tokens"].get<int>(), 0);
  EXPECT_GT(usage->data["completion_tokens"].get<int>(), 0);
  EXPECT_EQ(usage->data["endpoint_name"], "gpu-fake");
  EXPECT_EQ(events.back().name, "message_end");

  // What the endpoint was sent: the instructions, the conversation, the overrides (but still a stream),
  // and in the second turn the tool's result.
  auto sent = fake.chat_requests();
  // Exactly two requests for one user message: the turn that ended in a tool call and the turn
  // that received its result. An ASSERT, because the indexes below would otherwise run past the
  // end.
  ASSERT_EQ(sent.size(), before + 2);
  const json& turn1 = sent[before];
  EXPECT_EQ(turn1["model"], "fake-chat");
  EXPECT_EQ(turn1["stream"], true);
  EXPECT_EQ(turn1["temperature"], 0.3);
  EXPECT_EQ(turn1["chat_template_kwargs"]["enable_thinking"], false);
  EXPECT_NE(turn1["messages"][0]["content"].get<std::string>().find("Always answer like a pirate."), std::string::npos);
  EXPECT_EQ(turn1["messages"].back()["content"], "Please save this with file_create.");
  const json& turn2 = sent[before + 1];
  EXPECT_EQ(turn2["messages"].back()["role"], "tool");
  EXPECT_EQ(turn2["messages"].back()["tool_call_id"], call->data["tool_call_id"]);

  // The answer is stored with its tool call, and counted on the endpoint.
  json stored = body(get("/api/v1/conversations/" + conv, analyst));
  const json& answer = stored["messages"].back();
  EXPECT_EQ(answer["role"], "assistant");
  // What is stored must equal the joined deltas, so reloading the conversation shows the text that
  // was streamed.
  EXPECT_EQ(answer["content"], text_of(events));
  EXPECT_EQ(answer["tool_calls"][0]["name"], "file_create");
  EXPECT_EQ(answer["endpoint_name"], "gpu-fake");
  json metrics = body(get("/api/v1/admin/endpoints/" + ep["id"].get<std::string>() + "/metrics", admin));
  // Two model turns count as two requests, although the user asked once. The probe's requests are
  // not in the figure, and in_flight is back at 0 once the answer is done.
  EXPECT_EQ(metrics["requests_total"], 2);
  EXPECT_EQ(metrics["errors_total"], 0);
  EXPECT_EQ(metrics["in_flight"], 0);
  EXPECT_EQ(metrics["per_model"]["fake-chat"]["requests_total"], 2);
  EXPECT_TRUE(metrics["ttft_ms"]["p50"].is_number());
}

// Two endpoints serve the same model and both were healthy when probed; then one is stopped. The
// chat must end on the live one without the user seeing an error.
TEST_F(AdminTest, AnEndpointThatStopsAnsweringIsSkippedForTheNextOne) {
  // Held by pointer so that one fake can be shut down in the middle of the test while the other
  // goes on.
  auto live = std::make_unique<FakeOpenAi>();
  auto dying = std::make_unique<FakeOpenAi>();
  std::string admin = login("admin");
  json a = create_endpoint(admin, {{"name", "live"}, {"base_url", live->base_url()}});
  json b = create_endpoint(admin, {{"name", "dying"}, {"base_url", dying->base_url()}, {"weight", 100}});
  probe(admin, a["id"]);
  probe(admin, b["id"]);
  // Must come after the probes. The server still has this endpoint recorded as healthy with its
  // models, so it remains a candidate, and the loss is noticed only when a chat tries it.
  dying.reset();

  std::string analyst = login("analyst");
  auto events = chat({{"conversation_id", new_conversation(analyst)}, {"model", "fake-chat"}, {"content", "Hi"}}, analyst);
  EXPECT_EQ(first(events, "error"), nullptr);
  EXPECT_EQ(first(events, "message_start")->data["endpoint_name"], "live");
  EXPECT_EQ(text_of(events), "Hello from fake-chat! You asked: Hi");
  // The weighted draw may or may not have tried the dying one first; if it did, it is now marked down.
  json dead = endpoint(admin, b["id"]);
  if (dead["healthy"] == false) EXPECT_NE(dead["last_error"].get<std::string>().find("Cannot connect"), std::string::npos);
  // A model that no endpoint offers yields no events at all, unlike the switched-off endpoint
  // above, where a stream opens and carries the error.
  EXPECT_EQ(chat({{"conversation_id", new_conversation(analyst)}, {"model", "no-such-model"}, {"content", "Hi"}}, analyst).size(), 0u);
}

// Gathers the body of each step that touches the endpoint into one string and the server's log
// into another, then searches both for the key. The fake accepts a different key, so the probe
// takes the failing path, where an echoed key could slip into the error text.
TEST_F(AdminTest, TheApiKeyNeverAppearsInAnswersOrLogs) {
  const std::string key = "sk-secret-0a1b2c3d4e5f";
  FakeOpenAi fake({"sk-the-right-one"});
  std::string admin = login("admin");
  std::string everything;
  // googletest allows one stderr capture at a time, and it runs until GetCapturedStderr is called.
  // Log lines written in between are not shown on the console, which is why the log is printed if
  // the check on it fails.
  testing::internal::CaptureStderr();
  auto r = post("/api/v1/admin/endpoints", {{"name", "wrong key"}, {"base_url", fake.base_url()}, {"api_key", key}}, admin);
  everything += r->body;
  std::string id = body(r)["id"];
  // The endpoint echoes the key it refused; the error kept on the endpoint must not.
  r = post("/api/v1/admin/endpoints/" + id + "/probe", json::object(), admin);
  everything += r->body;
  json result = body(r);
  EXPECT_NE(result["error"].get<std::string>().find("HTTP 401"), std::string::npos) << result.dump();
  everything += get("/api/v1/admin/endpoints", admin)->body;
  everything += get("/api/v1/admin/endpoints/" + id + "/metrics", admin)->body;
  everything += patch("/api/v1/admin/endpoints/" + id, {{"weight", 3}}, admin)->body;
  everything += get("/api/v1/admin/status", admin)->body;
  std::string analyst = login("analyst");
  auto headers = auth(analyst);
  std::string conv = new_conversation(analyst);
  // Posts directly instead of through the chat helper, which returns parsed events. The search
  // needs the raw bytes of the stream, including parts a parser would drop.
  everything += client_->Post("/api/v1/chat", headers, json{{"conversation_id", conv}, {"content", "Hi"}}.dump(), "application/json")->body;
  everything += get("/api/v1/conversations/" + conv, analyst)->body;
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("/api/v1/admin/endpoints"), std::string::npos);  // the log was captured
  EXPECT_EQ(log.find(key), std::string::npos) << log;
  EXPECT_EQ(everything.find(key), std::string::npos) << everything;
  // And it was sent where it belongs.
  EXPECT_EQ(fake.authorizations().front(), "Bearer " + key);
}

// A save is all or nothing: one bad key refuses the whole PATCH. The record read first serves as
// the baseline for that, and the second half follows the rules for cleaning values and for
// secrets.
TEST_F(AdminTest, SettingsSaveChecksEveryKeyAndKeepsSecretsWriteOnly) {
  std::string admin = login("admin");
  json record = body(get("/api/v1/admin/settings", admin));
  EXPECT_EQ(record["default_model"], nullptr);
  EXPECT_EQ(record["audit_hec_token_set"], false);
  EXPECT_FALSE(record.contains("audit_hec_token"));
  EXPECT_EQ(record["code_execution_sandbox"], "none");

  const json bad[] = {{{"web_search_enabled", "yes"}},  {{"max_tokens", -1}},        {{"max_context_tokens", "8k"}},
                      {{"public_base_url", "ftp://x"}}, {{"audit_syslog_format", "xml"}}, {{"sso_oidc_role_map", {{"g", 1}}}},
                      {{"brand_name", nullptr}}};
  for (const auto& change : bad) {
    // Copied so that a valid brand_name can be added. The case whose bad key is brand_name itself
    // is left alone, since adding the valid name would overwrite the null under test.
    json with_valid = change;  // a valid key beside the bad one must not be saved either
    if (!with_valid.contains("brand_name")) with_valid["brand_name"] = "Not saved";
    auto r = patch("/api/v1/admin/settings", with_valid, admin);
    EXPECT_EQ(r->status, 422) << change.dump();
  }
  EXPECT_EQ(body(get("/api/v1/admin/settings", admin)), record);  // nothing of a refused save was written

  const std::string token = "hec-token-77aa";
  json saved = body(patch("/api/v1/admin/settings",
                          {{"public_base_url", "  https://vesk.example.org//  "}, {"max_tokens", 0}, {"audit_hec_token", token},
                           {"default_model", ""}, {"code_execution_sandbox", "full"}, {"unknown_key", 1}},
                          admin));
  // Outer spaces and both trailing slashes are gone. Zero is a valid max_tokens although -1 was
  // refused above, and an empty default_model reads back as null.
  EXPECT_EQ(saved["public_base_url"], "https://vesk.example.org");
  EXPECT_EQ(saved["max_tokens"], 0);
  EXPECT_EQ(saved["default_model"], nullptr);
  EXPECT_EQ(saved["audit_hec_token_set"], true);
  EXPECT_EQ(saved["code_execution_sandbox"], "none");  // read-only
  // A key the server does not know is dropped without an error, so it does not stop the other keys
  // from being saved.
  EXPECT_FALSE(saved.contains("unknown_key"));
  EXPECT_EQ(get("/api/v1/admin/settings", admin)->body.find(token), std::string::npos);
  // An empty secret keeps the stored one; null removes it.
  EXPECT_EQ(body(patch("/api/v1/admin/settings", {{"audit_hec_token", ""}}, admin))["audit_hec_token_set"], true);
  EXPECT_EQ(body(patch("/api/v1/admin/settings", {{"audit_hec_token", nullptr}}, admin))["audit_hec_token_set"], false);
}

// Goes through values of the right JSON type or shape that still could not work, then values that
// are accepted after cleaning, and lastly old values already in the database that would be refused
// today if newly entered.
TEST_F(AdminTest, SettingsThatCannotWorkAreRefusedWithTheFieldsMessage) {
  std::string admin = login("admin");
  json record = body(get("/api/v1/admin/settings", admin));
  struct Refused {
    const char* key;
    json value;
    // A fragment looked for in the error text, so the wording around it can change. For role maps
    // it includes the offending role id, which shows that the message names the entry at fault.
    const char* message;
  } refused[] = {
      {"audit_syslog_url", "tcp://127.0.0.1", "tcp://, udp:// or tls:// address with a port"},
      {"audit_syslog_url", "file:///etc/passwd", "tcp://, udp:// or tls:// address with a port"},
      {"audit_syslog_url", "https://siem.example:6514", "tcp://, udp:// or tls:// address with a port"},
      {"audit_hec_url", "ftp://splunk.example/collector", "http:// or https:// address"},
      {"audit_hec_url", "tcp://splunk.example:8088", "http:// or https:// address"},
      {"audit_syslog_ca", "not a certificate", "PEM certificates"},
      {"web_search_url", "file:///etc/passwd", "http:// or https:// address"},
      {"web_search_url", "search.example/search", "http:// or https:// address"},
      {"max_context_tokens", 2.5, "valid integer"},
      {"max_context_tokens", 2, "at least 1024"},
      {"auth_lockout_attempts", 5.9, "valid integer"},
      {"sso_oidc_role_map", {{"analysts", "role-nope"}}, "role-nope, which is no role"},
      {"sso_ldap_role_map", {{"cn=admins", "role-admin"}, {"cn=ghosts", "no-such-role"}}, "no-such-role, which is no role"},
  };
  for (const auto& c : refused) {
    // The valid brand_name goes along so that the comparison after the loop also proves that no
    // part of a refused save was written.
    auto r = patch("/api/v1/admin/settings", {{c.key, c.value}, {"brand_name", "Not saved"}}, admin);
    ASSERT_EQ(r->status, 422) << c.key << " " << c.value.dump() << " " << r->body;
    json error = body(r)["detail"][0];
    EXPECT_EQ(error["loc"], json({"body", c.key})) << r->body;
    EXPECT_NE(error["msg"].get<std::string>().find(c.message), std::string::npos) << r->body;
  }
  EXPECT_EQ(body(get("/api/v1/admin/settings", admin)), record);

  TestCertificates certs;
  // Pairs what is sent with what must be read back. Surrounding blanks go, so three spaces become
  // an empty string, and the certificate text loses its trailing newlines. For max_context_tokens
  // 4096.0 passes as a whole number where 2.5 did not, and 0 passes although 2 is below the
  // minimum of 1024.
  struct Accepted {
    const char* key;
    json value, stored;
  } accepted[] = {
      {"audit_syslog_ca", certs.ca_pem, certs.ca_pem.substr(0, certs.ca_pem.find_last_not_of('\n') + 1)},
      {"audit_syslog_url", " tls://[::1]:6514 ", "tls://[::1]:6514"},
      {"audit_hec_url", "https://splunk.example:8088/services/collector", "https://splunk.example:8088/services/collector"},
      {"web_search_url", "http://10.20.0.30:8080/search?format=json", "http://10.20.0.30:8080/search?format=json"},
      {"web_search_url", "   ", ""},
      {"max_context_tokens", 4096.0, 4096},
      {"max_context_tokens", 0, 0},
      {"sso_oidc_role_map", {{"analysts", "role-analyst"}}, {{"analysts", "role-analyst"}}},
  };
  for (const auto& c : accepted) {
    auto r = patch("/api/v1/admin/settings", {{c.key, c.value}}, admin);
    ASSERT_EQ(r->status, 200) << c.key << " " << r->body;
    EXPECT_EQ(body(r)[c.key], c.stored) << c.key;
  }

  // What the server already holds (written before these rules, or naming a role since removed) does not
  // stop a page from saving the record it read.
  services().db.exec("UPDATE settings SET value = ? WHERE key = 'audit_syslog_url'", {json("tcp://siem.example").dump()});
  // An UPDATE changes nothing if the row does not exist. The loop above has saved both of these
  // keys, so the rows are there; keep both keys in it.
  services().db.exec("UPDATE settings SET value = ? WHERE key = 'sso_oidc_role_map'", {json({{"old", "role-gone"}}).dump()});
  // The two writes went around the settings code, so the values it holds in memory must be dropped
  // before the next read can see them.
  forget_stored_settings(services());
  // Sends the entire record back, as a settings page does. Both invalid values are in it unchanged
  // and must pass, because the checks apply to values that differ from the stored ones; a new
  // address without a port would still be refused.
  json held = body(get("/api/v1/admin/settings", admin));
  held["brand_name"] = "Saved";
  auto saved = patch("/api/v1/admin/settings", held, admin);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(body(saved)["brand_name"], "Saved");
}

// A role cannot be deleted while a sign-in mapping points to it. The 409 must name the kind of
// mapping and the group, so that the administrator knows which entry to change.
TEST_F(AdminTest, ARoleThatAGroupMappingNamesIsKeptUntilTheMappingChanges) {
  std::string admin = login("admin");
  auto created = post("/api/v1/admin/roles", {{"name", "Auditors"}}, admin);
  ASSERT_EQ(created->status, 201) << created->body;
  std::string role = body(created)["id"];
  for (const char* map : {"sso_oidc_role_map", "sso_ldap_role_map"}) {
    ASSERT_EQ(patch("/api/v1/admin/settings", {{map, {{"auditors", role}}}}, admin)->status, 200);
    auto r = del("/api/v1/admin/roles/" + role, admin);
    EXPECT_EQ(r->status, 409) << map;
    std::string detail = body(r)["detail"];
    EXPECT_NE(detail.find(std::string(map) == "sso_oidc_role_map" ? "OIDC" : "LDAP"), std::string::npos) << detail;
    EXPECT_NE(detail.find("auditors"), std::string::npos) << detail;
    // Emptied before the next round, so that in the LDAP round only the LDAP mapping can block the
    // deletion, and after the loop nothing does.
    ASSERT_EQ(patch("/api/v1/admin/settings", {{map, json::object()}}, admin)->status, 200);
  }
  EXPECT_EQ(del("/api/v1/admin/roles/" + role, admin)->status, 204);
}

TEST_F(AdminTest, SettingsChangeWhatTheChatDoes) {
  std::string admin = login("admin");
  std::string analyst = login("analyst");
  std::string conv = new_conversation(analyst);
  // Returns the model name by value. The events are often a temporary that ends with the full
  // expression, so a reference into them would not outlive the call. The list must hold a
  // message_start event.
  auto model_of = [&](const std::vector<SseEvent>& events) { return first(events, "message_start")->data["model"]; };
  EXPECT_EQ(model_of(chat({{"conversation_id", conv}, {"content", "Hello"}}, analyst)), "vesk-large");
  patch("/api/v1/admin/settings", {{"default_model", "vesk-small"}, {"max_context_tokens", 2048}}, admin);
  // The conversation already has an answer from vesk-large, yet the new default applies to its
  // next message: the earlier model does not stick to a conversation that names none.
  EXPECT_EQ(model_of(chat({{"conversation_id", conv}, {"content", "Hello again"}}, analyst)), "vesk-small");
  EXPECT_EQ(body(get("/api/v1/conversations/" + conv + "/context", analyst))["max_context_tokens"], 2048);
}

// Moves the server through three states and checks the summary at each: ok with one healthy
// endpoint, blocked with none healthy, warn with one healthy and one unchecked.
TEST_F(AdminTest, SetupStatusFollowsTheServersState) {
  FakeOpenAi fake;
  std::string admin = login("admin");
  // A fresh demo: its own endpoint, probed at start, serves the scripted models.
  json status = body(get("/api/v1/admin/status", admin));
  EXPECT_EQ(status["endpoints"], (json{{"state", "ok"}, {"total", 1}, {"healthy", 1}, {"unchecked", 0}}));
  EXPECT_EQ(status["models"]["total"], 4);
  // Without it nothing can answer.
  ASSERT_EQ(del("/api/v1/admin/endpoints/ep-demo", admin)->status, 204);
  status = body(get("/api/v1/admin/status", admin));
  EXPECT_EQ(status["endpoints"], (json{{"state", "blocked"}, {"total", 0}, {"healthy", 0}, {"unchecked", 0}}));
  EXPECT_EQ(status["models"]["total"], 0);
  EXPECT_EQ(status["default_model_set"], false);
  EXPECT_GT(status["knowledge"]["kbs"].get<int>(), 0);
  EXPECT_GT(status["org"]["users"].get<int>(), 1);
  EXPECT_EQ(status["web_search"], (json{{"enabled", false}, {"configured", false}}));
  EXPECT_NE(status["database"]["engine"].get<std::string>().find("SQLite"), std::string::npos);

  json a = create_endpoint(admin, {{"name", "a"}, {"base_url", fake.base_url()}});
  create_endpoint(admin, {{"name", "b"}, {"base_url", fake.base_url()}});
  status = body(get("/api/v1/admin/status", admin));
  // Two endpoints exist, but neither has been probed, so the state stays blocked: it depends on
  // healthy endpoints and not on how many are configured.
  EXPECT_EQ(status["endpoints"], (json{{"state", "blocked"}, {"total", 2}, {"healthy", 0}, {"unchecked", 2}}));
  probe(admin, a["id"]);
  patch("/api/v1/admin/settings", {{"default_model", "fake-chat"}, {"web_search_enabled", true}}, admin);
  status = body(get("/api/v1/admin/status", admin));
  EXPECT_EQ(status["endpoints"], (json{{"state", "warn"}, {"total", 2}, {"healthy", 1}, {"unchecked", 1}}));
  EXPECT_EQ(status["models"]["total"], 3);
  EXPECT_EQ(status["default_model_set"], true);
  // Switching web search on is not enough; with no search address saved it counts as enabled but
  // not configured.
  EXPECT_EQ(status["web_search"], (json{{"enabled", true}, {"configured", false}}));
}

// Checks how a typed base URL is split into an origin and a path prefix. The scheme is lowercased,
// a trailing slash is dropped, and a URL with no path gets the prefix /v1.
TEST(UpstreamUnits, BaseUrlsNameTheV1Root) {
  struct Case {
    const char* base_url;
    const char* origin;  // empty: refused
    const char* prefix;
  };
  const Case cases[] = {{"http://10.0.0.5:8000/v1", "http://10.0.0.5:8000", "/v1"},
                        {"HTTPS://gpu.example.org/openai/v1/", "https://gpu.example.org", "/openai/v1"},
                        {"http://10.0.0.5:8000", "http://10.0.0.5:8000", "/v1"},
                        {"ftp://10.0.0.5/v1", "", ""},
                        {"http://user:pw@10.0.0.5/v1", "", ""},
                        {"10.0.0.5:8000/v1", "", ""}};
  for (const auto& c : cases) {
    auto url = parse_upstream_url(c.base_url);
    // An empty origin marks a case that must be refused: a foreign scheme, a user name in the URL,
    // or no scheme. The loop moves on then, because there is no result to look into.
    if (!*c.origin) {
      EXPECT_FALSE(url) << c.base_url;
      continue;
    }
    ASSERT_TRUE(url) << c.base_url;
    EXPECT_EQ(url->origin, c.origin);
    EXPECT_EQ(url->prefix, c.prefix);
  }
}

TEST(UpstreamUnits, OverridesMergeButCannotTakeTheStreamOrTheConversation) {
  json request = {{"model", "m"}, {"messages", json::array({{{"role", "user"}, {"content", "hi"}}})}, {"stream", true},
                  {"chat_template_kwargs", {{"add_generation_prompt", true}}}};
  // Nested objects are merged key by key, so chat_template_kwargs keeps add_generation_prompt and
  // gains enable_thinking. The keys stream, messages and model keep the request's own values,
  // whatever the overrides say.
  json merged = merge_overrides(request, {{"temperature", 0.7}, {"chat_template_kwargs", {{"enable_thinking", false}}},
                                          {"stream", false}, {"messages", json::array()}, {"model", "other"}});
  EXPECT_EQ(merged["temperature"], 0.7);
  EXPECT_EQ(merged["chat_template_kwargs"], (json{{"add_generation_prompt", true}, {"enable_thinking", false}}));
  EXPECT_EQ(merged["stream"], true);
  EXPECT_EQ(merged["messages"], request["messages"]);
  EXPECT_EQ(merged["model"], "m");
}

TEST(UpstreamUnits, ModelsServedUnderSeveralNamesBecomeOneWithAliases) {
  // served-name comes first but has base as its root, so it becomes an alias of base, whose limit
  // of 4096 is kept. The second solo adds nothing, x is removed from its own alias list, and the
  // entry without an id is skipped. Six entries thus give three models.
  json answer = {{"data", json::array({{{"id", "served-name"}, {"root", "base"}},
                                       {{"id", "base"}, {"root", "base"}, {"max_model_len", 4096}},
                                       {{"id", "solo"}, {"meta", {{"n_ctx_train", 8192}}}},
                                       {{"id", "x"}, {"aliases", {"y", "x"}}},
                                       {{"id", "solo"}},
                                       {{"object", "model"}}})}};
  EXPECT_EQ(discovered_models(answer),
            (json::array({{{"id", "base"}, {"aliases", {"served-name"}}, {"context_length", 4096}},
                          {{"id", "solo"}, {"aliases", json::array()}, {"context_length", 8192}},
                          {{"id", "x"}, {"aliases", {"y"}}, {"context_length", nullptr}}})));
}

TEST(UpstreamUnits, ErrorsOfAnEndpointLoseTheKeyItEchoed) {
  const std::string key = "sk-abcdefghijklmnopqrstuvwxyz";
  // The key is 29 characters long and starts after 290 others, so it ends at 319. If the text were
  // shortened to a length between those two before the key was taken out, the remaining piece
  // would no longer match the whole key and would stay in the message.
  UpstreamReply echoed{401, json{{"error", {{"message", std::string(290, 'x') + key}}}}.dump(), ""};
  std::string text = reply_error(echoed, key);
  EXPECT_EQ(text.find("sk-abc"), std::string::npos) << text;  // not even a piece cut off by the length limit
  EXPECT_EQ(text.rfind("HTTP 401: ", 0), 0u);
  // Status 0 stands for a request that got no HTTP answer. The transport's own error text is then
  // returned as it is, without an HTTP prefix.
  EXPECT_EQ(reply_error({0, "", "Cannot connect to http://h"}, key), "Cannot connect to http://h");
}

TEST(UpstreamUnits, SealedSecretsOpenOnlyWithTheirKeyAndIntact) {
  // Two boxes opened separately hold different keys, which the failed open with the other box
  // relies on.
  SecretBox box(":memory:"), other(":memory:");
  std::string sealed = box.seal("sk-123");
  EXPECT_EQ(sealed.find("sk-123"), std::string::npos);
  EXPECT_EQ(box.open(sealed), "sk-123");
  EXPECT_NE(box.seal("sk-123"), sealed);  // a fresh nonce each time
  EXPECT_FALSE(other.open(sealed));
  std::string tampered = sealed;
  // Changes one character and keeps the length. An a becomes b and anything else becomes a, so the
  // text is sure to differ from the sealed one.
  tampered[tampered.size() - 40] = tampered[tampered.size() - 40] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(box.open(tampered));
  // Text that was never sealed is refused too and not handed back as if it were the secret.
  EXPECT_FALSE(box.open("sk-123"));
}

}  // namespace
}  // namespace vesk::test
