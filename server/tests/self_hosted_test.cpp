// The scripted model on the server's own OpenAI-compatible interface, and the demo endpoint that lists it:
// what any OpenAI client gets from "/v1", what the console learns by probing it, and how the chat routes
// through it (or finds nothing when it is switched off).
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"

namespace vesk::test {
namespace {

class SelfHostedTest : public ServerTest {
 protected:
  httplib::Result completion(const json& request) {
    return client_->Post("/v1/chat/completions", request.dump(), "application/json");
  }
  static json user(const std::string& text) { return {{"role", "user"}, {"content", text}}; }
  static json tool(const char* name) {
    return {{"type", "function"}, {"function", {{"name", name}, {"parameters", {{"type", "object"}}}}}};
  }
  // The data lines of an OpenAI event stream, "[DONE]" as the string it is.
  static std::vector<json> data_lines(const std::string& body) {
    std::vector<json> out;
    for (size_t pos = 0; (pos = body.find("data: ", pos)) != std::string::npos;) {
      size_t end = body.find("\n\n", pos);
      std::string line = body.substr(pos + 6, end - pos - 6);
      out.push_back(line == "[DONE]" ? json("[DONE]") : json::parse(line));
      pos = end;
    }
    return out;
  }
  static const SseEvent* first(const std::vector<SseEvent>& events, const std::string& name) {
    for (const auto& e : events)
      if (e.name == name) return &e;
    return nullptr;
  }
  std::string conversation(const std::string& token) { return body(post("/api/v1/conversations", json::object(), token))["id"]; }
  json demo_endpoint(const std::string& admin) {
    json list = body(get("/api/v1/admin/endpoints", admin));  // kept: a range over a temporary's member dangles
    for (const auto& e : list["items"])
      if (e["id"] == "ep-demo") return e;
    return nullptr;
  }
};

TEST_F(SelfHostedTest, ListsTheScriptedModelsAsAnOpenAiServerDoes) {
  auto r = client_->Get("/v1/models");
  ASSERT_EQ(r->status, 200);
  json list = body(r);
  EXPECT_EQ(list["object"], "list");
  ASSERT_EQ(list["data"].size(), 4u);
  EXPECT_EQ(list["data"][0]["id"], "vesk-large");
  EXPECT_EQ(list["data"][0]["object"], "model");
  EXPECT_EQ(list["data"][0]["max_model_len"], 32768);
  EXPECT_EQ(list["data"][0]["name"], "Vesk Large 70B");
}

TEST_F(SelfHostedTest, WholeAnswersAskForOfferedToolsThenAnswerTheirResults) {
  // A question that wants a file, with the tool offered: the model asks for it, as native tool calling does.
  json ask = {{"model", "vesk-large"}, {"messages", {user("Export the figures as a csv file")}}, {"tools", {tool("file_create")}}};
  auto r = completion(ask);
  ASSERT_EQ(r->status, 200) << r->body;
  json answer = body(r);
  EXPECT_EQ(answer["object"], "chat.completion");
  const json& choice = answer["choices"][0];
  EXPECT_EQ(choice["finish_reason"], "tool_calls");
  ASSERT_EQ(choice["message"]["tool_calls"].size(), 1u);
  const json& call = choice["message"]["tool_calls"][0];
  EXPECT_EQ(call["function"]["name"], "file_create");
  json args = json::parse(call["function"]["arguments"].get<std::string>());
  EXPECT_EQ(args["filename"], "summary-table.csv");
  EXPECT_FALSE(args["content"].get<std::string>().empty());
  EXPECT_GT(answer["usage"]["completion_tokens"].get<int>(), 0);

  // With the result back it writes the answer; a tool not offered is never asked for.
  ask["messages"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", choice["message"]["tool_calls"]}});
  ask["messages"].push_back({{"role", "tool"}, {"tool_call_id", call["id"]}, {"content", "Created summary-table.csv"}});
  json done = body(completion(ask));
  EXPECT_EQ(done["choices"][0]["finish_reason"], "stop");
  EXPECT_FALSE(done["choices"][0]["message"].contains("tool_calls"));
  EXPECT_NE(done["choices"][0]["message"]["content"].get<std::string>().find("Export the figures"), std::string::npos);
  json untooled = body(completion({{"model", "vesk-large"}, {"messages", {user("Export the figures as a csv file")}}}));
  EXPECT_EQ(untooled["choices"][0]["finish_reason"], "stop");

  // A model without native tool calls answers in text whatever it is offered; max_tokens cuts the answer.
  json small = body(completion({{"model", "vesk-small"}, {"messages", {user("Call the ping tool now.")}}, {"tools", {tool("ping")}},
                                {"max_tokens", 8}}));
  EXPECT_FALSE(small["choices"][0]["message"].contains("tool_calls"));
  EXPECT_EQ(small["choices"][0]["finish_reason"], "length");
  EXPECT_LE(small["usage"]["completion_tokens"].get<int>(), 8);
}

TEST_F(SelfHostedTest, RefusalsHaveTheStatusAndShapeOpenAiClientsRead) {
  json image = {{"role", "user"},
                {"content", {{{"type", "text"}, {"text", "What is this?"}},
                             {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AAAA"}}}}}}};
  struct Case {
    json request;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {{{"model", "nope"}, {"messages", {user("Hi")}}}, 404, "model_not_found"},
      {{{"model", "vesk-large"}, {"messages", json::array()}}, 400, "invalid_request"},
      {{{"messages", {user("Hi")}}}, 400, "missing_model"},
      {{{"model", "vesk-legacy"}, {"messages", {user("Hi")}}}, 503, "model_unavailable"},
      {{{"model", "vesk-small"}, {"messages", {image}}}, 400, "unsupported_input"},
      {{{"model", "vesk-experimental"}, {"messages", {image}}}, 501, "not_implemented"},
      {{{"model", "vesk-large"}, {"messages", {user("Fill the huge context please")}}}, 400, "context_length_exceeded"},
      {{{"model", "vesk-large"}, {"messages", {user(std::string(140000, 'x'))}}}, 400, "context_length_exceeded"},
  };
  for (const auto& c : cases) {
    auto r = completion(c.request);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.request.dump().substr(0, 200);
    EXPECT_EQ(body(r)["error"]["code"], c.code) << r->body;
    EXPECT_TRUE(body(r)["error"]["message"].is_string());
  }
  auto broken = client_->Post("/v1/chat/completions", "{not json", "application/json");
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(completion({{"model", "vesk-large"}, {"messages", {image}}})->status, 200);
}

TEST_F(SelfHostedTest, StreamsChunksInOpenAisFormat) {
  auto r = completion({{"model", "vesk-large"}, {"messages", {user("Think step by step about the liquidity")}}, {"stream", true},
                       {"stream_options", {{"include_usage", true}}}});
  ASSERT_EQ(r->status, 200);
  EXPECT_NE(r->get_header_value("Content-Type").find("text/event-stream"), std::string::npos);
  auto lines = data_lines(r->body);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "[DONE]");
  EXPECT_EQ(lines[0]["choices"][0]["delta"]["role"], "assistant");
  std::string reasoning, text;
  size_t first_text = 0, last_reasoning = 0;
  json finish, usage;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const json& l = lines[i];
    EXPECT_EQ(l["object"], "chat.completion.chunk");
    if (l.contains("usage")) usage = l["usage"];
    if (l["choices"].empty()) continue;
    const json& delta = l["choices"][0]["delta"];
    if (delta.contains("reasoning_content")) reasoning += delta["reasoning_content"].get<std::string>(), last_reasoning = i;
    if (delta.contains("content") && !delta["content"].get<std::string>().empty()) {
      if (text.empty()) first_text = i;
      text += delta["content"].get<std::string>();
    }
    if (!l["choices"][0]["finish_reason"].is_null()) finish = l["choices"][0]["finish_reason"];
  }
  EXPECT_FALSE(reasoning.empty());
  EXPECT_LT(last_reasoning, first_text);  // it thinks before it writes
  EXPECT_NE(text.find("| LCR | 148% |"), std::string::npos);
  EXPECT_EQ(finish, "stop");
  ASSERT_TRUE(usage.is_object());
  EXPECT_EQ(usage["total_tokens"], usage["prompt_tokens"].get<int>() + usage["completion_tokens"].get<int>());

  // The usual template switch turns the reasoning off; tool calls stream as deltas with their index.
  auto quiet = completion({{"model", "vesk-large"}, {"messages", {user("Think: why now? Search the knowledge base")}}, {"stream", true},
                           {"chat_template_kwargs", {{"enable_thinking", false}}}, {"tools", {tool("kb_search")}}});
  EXPECT_EQ(quiet->body.find("reasoning_content"), std::string::npos);
  bool called = false;
  for (const auto& l : data_lines(quiet->body)) {
    if (!l.is_object() || l["choices"].empty() || !l["choices"][0]["delta"].contains("tool_calls")) continue;
    const json& c = l["choices"][0]["delta"]["tool_calls"][0];
    EXPECT_EQ(c["index"], 0);
    EXPECT_EQ(c["function"]["name"], "kb_search");
    called = true;
  }
  EXPECT_TRUE(called) << quiet->body;
}

// Paced like the chat's answers, so a stream is still running when its head has arrived.
class PacedCompletionTest : public SelfHostedTest {
 protected:
  void configure(Config& cfg) override { cfg.stream_delay_ms = 20; }
};

TEST_F(PacedCompletionTest, StreamedCompletionsCountAgainstTheStreamCap) {
  json ask = {{"model", "vesk-large"}, {"messages", {user("Write about the liquidity")}}, {"stream", true}};
  // Every slot taken (by chat answers or other completions): a further stream is refused as OpenAI clients
  // read a busy server, while a whole answer, which holds no worker for long, is still given.
  services().active_streams = services().max_streams();
  auto busy = completion(ask);
  ASSERT_EQ(busy->status, 503);
  EXPECT_EQ(busy->get_header_value("Retry-After"), "5");
  json error = body(busy)["error"];
  EXPECT_EQ(error["type"], "server_error");
  EXPECT_EQ(error["code"], "too_many_streams");
  EXPECT_TRUE(error["message"].is_string());
  EXPECT_EQ(services().active_streams, services().max_streams()) << "a refusal holds no slot";
  json whole = ask;
  whole["stream"] = false;
  EXPECT_EQ(completion(whole)->status, 200);

  // With one slot free the stream takes it while it runs (its head is out, its deltas are not) and gives it
  // back at its end.
  services().active_streams = services().max_streams() - 1;
  int fd = connect_loopback(port_, 20);
  ASSERT_GE(fd, 0);
  std::string text = ask.dump();
  std::string request = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string got;
  char buf[4096];
  while (got.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_EQ(services().active_streams, services().max_streams()) << "the running stream holds the last slot";
  EXPECT_EQ(completion(ask)->status, 503);
  while (got.find("[DONE]") == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_NE(got.find("data: [DONE]"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return services().active_streams == services().max_streams() - 1; })) << "given back";
  services().active_streams = 0;
}

TEST_F(SelfHostedTest, TheDemoEndpointIsProbedOverHttpLikeAnyOther) {
  std::string admin = login("admin");
  // Checked at start, on the address the server actually listens on.
  json ep = demo_endpoint(admin);
  ASSERT_TRUE(ep.is_object());
  EXPECT_EQ(ep["base_url"], "http://127.0.0.1:" + std::to_string(port_) + "/v1");
  EXPECT_EQ(ep["enabled"], true);
  EXPECT_EQ(ep["healthy"], true);
  EXPECT_TRUE(ep["last_checked_at"].is_string());

  json probe = body(post("/api/v1/admin/endpoints/ep-demo/probe", json::object(), admin));
  EXPECT_TRUE(probe["error"].is_null()) << probe.dump();
  EXPECT_TRUE(probe["ttft_ms"].is_number());
  EXPECT_EQ(probe["supports_thinking_toggle"], nullptr);  // the measured question makes it think of nothing
  EXPECT_EQ(probe["models"], json::parse(R"([
    {"id": "vesk-large", "tool_mode": "native", "supports_vision": true},
    {"id": "vesk-small", "tool_mode": "prompted", "supports_vision": false},
    {"id": "vesk-legacy", "tool_mode": null, "supports_vision": null},
    {"id": "vesk-experimental", "tool_mode": "native", "supports_vision": null}])"));
  json stored = demo_endpoint(admin)["models"];
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[1]["context_length"], 8192);
}

TEST_F(SelfHostedTest, ChatsGoThroughTheEndpointAndItsMetricsCountThem) {
  std::string admin = login("admin"), analyst = login("analyst");
  auto events = chat({{"conversation_id", conversation(analyst)}, {"content", "Search the policies"}, {"model", "vesk-large"}}, analyst);
  const SseEvent* start = first(events, "message_start");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->data["endpoint_name"], "vesk-demo");
  EXPECT_EQ(first(events, "usage")->data["endpoint_name"], "vesk-demo");
  EXPECT_TRUE(first(events, "sources"));  // the tools ran on the workspace's own data
  // The scripted model's own failure counts against the endpoint.
  auto legacy = chat({{"conversation_id", conversation(analyst)}, {"content", "Hi"}, {"model", "vesk-legacy"}}, analyst);
  EXPECT_EQ(first(legacy, "error")->data["code"], "model_unavailable");

  json metrics = body(get("/api/v1/admin/endpoints/ep-demo/metrics", admin));
  EXPECT_EQ(metrics["requests_total"], 2);
  EXPECT_EQ(metrics["errors_total"], 1);
  EXPECT_EQ(metrics["in_flight"], 0);
  EXPECT_EQ(metrics["per_model"]["vesk-large"]["requests_total"], 1);
  EXPECT_TRUE(metrics["per_model"]["vesk-large"]["ttft_ms"]["p50"].is_number());
  EXPECT_EQ(metrics["per_model"]["vesk-legacy"]["errors_total"], 1);
}

TEST_F(SelfHostedTest, WithoutTheEndpointNothingAnswers) {
  std::string admin = login("admin"), analyst = login("analyst");
  std::string remembered = conversation(analyst);
  ASSERT_EQ(patch("/api/v1/admin/endpoints/ep-demo", {{"enabled", false}}, admin)->status, 200);
  EXPECT_TRUE(body(get("/api/v1/models", analyst))["items"].empty());
  // A model that only the disabled endpoint serves is known, but nothing answers for it.
  int status = 0;
  auto events = chat({{"conversation_id", remembered}, {"content", "Hello"}, {"model", "vesk-large"}}, analyst, &status);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(first(events, "error"));
  EXPECT_EQ(first(events, "error")->data["code"], "model_unavailable");
  EXPECT_EQ(events.back().name, "message_end");
  EXPECT_EQ(body(get("/api/v1/admin/endpoints/ep-demo/metrics", admin))["requests_total"], 0);

  ASSERT_EQ(del("/api/v1/admin/endpoints/ep-demo", admin)->status, 204);
  events = chat({{"conversation_id", remembered}, {"content", "Hello again"}}, analyst);
  ASSERT_TRUE(first(events, "error"));
  EXPECT_EQ(first(events, "error")->data["code"], "model_unavailable");
  chat({{"conversation_id", remembered}, {"content", "Hello"}, {"model", "vesk-large"}}, analyst, &status);
  EXPECT_EQ(status, 422);  // no endpoint knows it any more
}

TEST_F(SelfHostedTest, AnotherAddressOfThisServerIsAnsweredOverHttp) {
  std::string admin = login("admin"), analyst = login("analyst");
  // "localhost" is not the address the demo endpoint follows, so its requests travel over HTTP.
  auto created = post("/api/v1/admin/endpoints", {{"name", "loopback"}, {"base_url", "http://localhost:" + std::to_string(port_) + "/v1"}}, admin);
  ASSERT_EQ(created->status, 201);
  std::string id = body(created)["id"];
  ASSERT_EQ(post("/api/v1/admin/endpoints/" + id + "/probe", json::object(), admin)->status, 200);
  ASSERT_EQ(patch("/api/v1/admin/endpoints/ep-demo", {{"enabled", false}}, admin)->status, 200);

  auto events = chat({{"conversation_id", conversation(analyst)}, {"content", "Export the figures as a csv file"}, {"model", "vesk-large"}},
                     analyst);
  ASSERT_TRUE(first(events, "message_start"));
  EXPECT_EQ(first(events, "message_start")->data["endpoint_name"], "loopback");
  // The model asked for the tool over the wire and the workspace carried it out.
  const SseEvent* end = first(events, "tool_call_end");
  ASSERT_TRUE(end) << events.size();
  EXPECT_EQ(end->data["status"], "done");
  EXPECT_EQ(end->data["result"]["files"][0]["filename"], "summary-table.csv");
  EXPECT_TRUE(first(events, "text_delta"));
  EXPECT_FALSE(first(events, "error"));
  EXPECT_EQ(body(get("/api/v1/admin/endpoints/" + id + "/metrics", admin))["requests_total"], 2);  // one per round
}

// The demo endpoint keeps following the server across restarts on other ports; one an administrator moved
// stays where it was put.
class SelfHostedRestartTest : public FileDatabaseTest {};

TEST_F(SelfHostedRestartTest, TheAddressFollowsTheListeningPort) {
  auto base_of = [&](const std::string& id) {
    json list = get("/api/v1/admin/endpoints");
    for (const auto& e : list["items"])
      if (e["id"] == id) return e["base_url"].get<std::string>();
    return std::string();
  };
  start(false);
  std::string first_base = base_of("ep-demo");
  auto moved = client_->Post("/api/v1/admin/endpoints", headers_, json{{"name", "copy"}, {"base_url", first_base}}.dump(), "application/json");
  ASSERT_EQ(moved->status, 201);
  std::string copy = json::parse(moved->body)["id"];
  stop();
  start(false);
  std::string second_base = base_of("ep-demo");
  EXPECT_NE(second_base, first_base);
  EXPECT_EQ(second_base, app_->services().self_base);
  EXPECT_EQ(base_of(copy), first_base);
  json status = get("/api/v1/admin/status");
  EXPECT_EQ(status["endpoints"]["healthy"], 1) << status.dump();  // checked again on its new address; the copy answers nothing
}

// A demo database from before the demo endpoint, whose scripted models were rows of their own table.
TEST_F(SelfHostedRestartTest, AnEarlierDemoDatabaseGainsTheEndpointOnce) {
  start(false);
  stop();
  {
    Db db(db_path());
    db.exec("DELETE FROM endpoints");
    db.exec("CREATE TABLE models (id TEXT PRIMARY KEY, name TEXT NOT NULL)");
    db.exec("INSERT INTO models (id, name) VALUES ('vesk-large', 'Vesk Large 70B')");
  }
  start(false);
  json status = get("/api/v1/admin/status");
  EXPECT_EQ(status["endpoints"]["healthy"], 1) << status.dump();
  EXPECT_EQ(status["models"]["total"], 4);
  EXPECT_FALSE(app_->services().db.one("SELECT 1 AS x FROM sqlite_master WHERE name = 'models'"));
  // Once: deleted by an administrator, it stays gone.
  ASSERT_EQ(client_->Delete("/api/v1/admin/endpoints/ep-demo", headers_)->status, 204);
  stop();
  start(false);
  EXPECT_TRUE(get("/api/v1/admin/endpoints")["items"].empty());
}

}  // namespace
}  // namespace vesk::test
