/*
 * Runs the server against requests about its surroundings: cross-origin headers, planned faults,
 * log output and static files. The fixture writes a tiny web root to disk and hands its path to
 * the server configuration, then deletes it after the base class has torn down. Fault tests post a
 * plan to the server and then watch how the following requests are answered. The logging test
 * swaps standard error for a temporary file while it makes requests, and searches the captured
 * text afterwards.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "harness.h"

namespace vesk::test {
namespace {

class PlatformTest : public ServerTest {
 protected:
  void configure(Config& cfg) override {
    // The process id keeps test processes running side by side out of each other's directories.
    // Tests within one process share the path, so TearDown has to clear it between them.
    root_ = std::filesystem::temp_directory_path() / ("vesk-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "assets");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything can read it.
    std::ofstream(root_ / "index.html") << "<!doctype html><div id=root></div>";
    std::ofstream(root_ / "assets" / "app.js") << "console.log(1)";
    cfg.web_root = root_.string();
    cfg.allowed_origins = {"http://localhost:5173"};  // a configured extra origin (a development server)
  }
  void TearDown() override {
    // The base teardown goes first, so the files are still there while it runs.
    ServerTest::TearDown();
    std::filesystem::remove_all(root_);
  }
  // The assertion returns only from this helper. A refused plan marks the test failed, but the
  // lines after the call still run.
  void arm(const json& plan) { ASSERT_EQ(client_->Post("/__test__/faults", plan.dump(), "application/json")->status, 200); }
  std::filesystem::path root_;
};

TEST_F(PlatformTest, CorsPreflightAndResponses) {
  httplib::Headers pre = {{"Origin", "brivan://localhost"}, {"Access-Control-Request-Method", "POST"},
                          {"Access-Control-Request-Headers", "authorization,content-type"}};
  auto r = client_->Options("/api/v1/chat", pre);
  ASSERT_EQ(r->status, 204);
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "brivan://localhost");
  EXPECT_EQ(r->get_header_value_count("Access-Control-Allow-Origin"), 1u);  // browsers refuse a repeated one
  EXPECT_NE(r->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  EXPECT_NE(r->get_header_value("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
  EXPECT_NE(r->get_header_value("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
  // A missing header would make std::stoi throw on the empty text, which also fails the test.
  EXPECT_GT(std::stoi(r->get_header_value("Access-Control-Max-Age")), 0);

  auto ok = client_->Get("/api/v1/health", {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "http://localhost:5173");
  // Without a token this is a 401. The origin header has to be on errors as well, or a browser
  // would hide the status from the page.
  auto err = client_->Get("/api/v1/conversations", {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(err->status, 401);
  EXPECT_EQ(err->get_header_value("Access-Control-Allow-Origin"), "http://localhost:5173");
  EXPECT_EQ(err->get_header_value_count("Access-Control-Allow-Origin"), 1u);
}

TEST_F(PlatformTest, FaultsAnswerTheNextMatchingRequests) {
  // With a count of 2, the next two requests get the planned 503 and the third reaches the real
  // handler, which answers 200.
  arm({{"path", "/api/v1/health"}, {"status", 503}, {"count", 2}, {"body", {{"detail", "maintenance"}}}});
  EXPECT_EQ(get("/api/v1/health")->status, 503);
  EXPECT_EQ(body(get("/api/v1/health"))["detail"], "maintenance");
  EXPECT_EQ(get("/api/v1/health")->status, 200);

  // The path also matches what lies below it, here /api/v1/auth/login. A body given as a string is
  // sent as it stands, not as JSON.
  arm({{"path", "/api/v1/auth"}, {"method", "POST"}, {"status", 500}, {"body", "<html>oops</html>"}});
  EXPECT_EQ(get("/api/v1/auth/providers")->status, 200);  // GET does not match
  auto html = post("/api/v1/auth/login", {{"username", "x"}, {"password", "y"}});
  EXPECT_EQ(html->status, 500);
  EXPECT_EQ(html->body, "<html>oops</html>");

  arm({{"path", "/api/v1/auth"}, {"match", "exact"}, {"status", 418}});
  EXPECT_EQ(get("/api/v1/auth/providers")->status, 200);  // exact match only
  // A plan with a delay and no status lets the real answer through, only later.
  arm({{"path", "/api/v1/health"}, {"delay_ms", 150}});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/api/v1/health")->status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));

  // A plan without a path is refused. It is posted directly because arm() insists on 200.
  EXPECT_EQ(client_->Post("/__test__/faults", "{\"status\":500}", "application/json")->status, 422);
  arm({{"path", "/api/v1/health"}, {"status", 500}});
  EXPECT_EQ(client_->Delete("/__test__/faults")->status, 204);
  EXPECT_EQ(get("/api/v1/health")->status, 200);
}

TEST_F(PlatformTest, StreamFaultsCutSplitAndDecorate) {
  std::string token = login("analyst");
  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  auto headers = auth(token);

  // A broken transfer can leave an empty result, so the check below tests `cut` before reading its
  // body. If a body did arrive, it may hold at most three events.
  arm({{"path", "/api/v1/chat"}, {"stream", {{"cut_after_events", 3}}}});
  auto cut = client_->Post("/api/v1/chat", headers, json{{"conversation_id", conv}, {"content", "hello"}}.dump(), "application/json");
  // The connection drops before the terminating chunk.
  EXPECT_TRUE(!cut || parse_sse(cut->body).size() <= 3u);

  arm({{"path", "/api/v1/chat"}, {"stream", {{"extras", true}, {"split_at", {1, 5, 40, 41, 200}}}}});
  auto decorated = client_->Post("/api/v1/chat", headers, json{{"conversation_id", conv}, {"content", "hello"}}.dump(), "application/json");
  ASSERT_EQ(decorated->status, 200);
  EXPECT_NE(decorated->body.find(": keep-alive"), std::string::npos);
  EXPECT_NE(decorated->body.find("event: heartbeat"), std::string::npos);
  EXPECT_NE(decorated->body.find("data: [DONE]"), std::string::npos);
  // The extras were found in the raw body, yet the parsed list must still open with message_start
  // and close with message_end.
  auto events = parse_sse(decorated->body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().name, "message_start");
  EXPECT_EQ(events.back().name, "message_end");

  // No plan was armed again, so the same request now gets a stream without extras: the earlier
  // plan was used up by one answer.
  auto plain = client_->Post("/api/v1/chat", headers, json{{"conversation_id", conv}, {"content", "hello"}}.dump(), "application/json");
  EXPECT_EQ(plain->body.find("[DONE]"), std::string::npos);
}

// Captures what the server writes to standard error while `fn` runs.
template <typename Fn>
std::string captured_stderr(Fn&& fn) {
  // Text buffered earlier has to go to the real standard error, not into the capture.
  std::fflush(stderr);
  // mkstemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/vesk-log-XXXXXX";
  int fd = ::mkstemp(path);
  // The duplicate keeps the original target open, so descriptor 2 can be pointed back at it
  // afterwards.
  int saved = ::dup(2);
  ::dup2(fd, 2);
  fn();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the log line follows the answer
  // Flushed while descriptor 2 still points at the file; after the switch back, the rest would
  // miss the capture.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return text;
}

TEST_F(PlatformTest, LogLinesCarryNoSecrets) {
  std::string token, ticket_url, share_path, session;
  std::string log = captured_stderr([&] {
    token = login("analyst");
    ticket_url = body(post("/api/v1/preview/attachments/att-html/ticket", json::object(), token))["raw_url"];
    get(ticket_url);
    share_path = body(get("/api/v1/artifacts/art-html", token))["share_path"];
    get(share_path);
    session = body(post("/api/v1/auth/oidc/session", {{"provider_id", "demo-sso"}}))["session_id"];
    get("/api/v1/auth/oidc/session/" + session);
  });
  EXPECT_NE(log.find("POST /api/v1/auth/login 200"), std::string::npos) << log;
  // The status directly after "raw" shows that the query string, which carries the ticket, is left
  // out of the logged path.
  EXPECT_NE(log.find("GET /api/v1/preview/attachments/att-html/raw 200"), std::string::npos) << log;
  std::string share_key = share_path.substr(share_path.rfind('/') + 1);
  // "ticket=" has 7 characters, so "raw?ticket=abc" gives "abc".
  std::string ticket = ticket_url.substr(ticket_url.find("ticket=") + 7);
  for (const std::string& secret : {password("analyst"), token, ticket, share_key, session})
    EXPECT_EQ(log.find(secret), std::string::npos) << "leaked: " << secret;
}

TEST_F(PlatformTest, WebRootServesFilesWithSinglePageFallback) {
  auto index = get("/");
  ASSERT_EQ(index->status, 200);
  EXPECT_NE(index->body.find("id=root"), std::string::npos);
  // An unknown path outside the API gets the index page, so a reload on a client-side route still
  // starts the application.
  EXPECT_EQ(get("/chat/some-id")->body, index->body);
  auto js = get("/assets/app.js");
  EXPECT_EQ(js->body, "console.log(1)");
  EXPECT_NE(js->get_header_value("Content-Type").find("javascript"), std::string::npos);
  EXPECT_EQ(get("/../../etc/passwd")->body, index->body);
  // The fallback stops at the API: an unknown route there stays a JSON 404.
  auto api = get("/api/v1/nothing-here");
  EXPECT_EQ(api->status, 404);
  EXPECT_EQ(body(api)["detail"], "Not found");
}

}  // namespace
}  // namespace vesk::test
