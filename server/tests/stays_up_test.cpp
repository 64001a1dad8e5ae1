// The server stays up and refuses: every request here once crashed the server, handed out an account or
// held it hostage. Each case is replayed against a live server, which must answer as stated and still be
// healthy afterwards.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "files/office.h"
#include "harness.h"

namespace vesk::test {
namespace {

// Writes the request out as raw bytes, since a client library may tidy paths such as "/.." before
// sending. Every line in extra_headers has to bring its own line end, as bearer() does. The server
// is asked to close the connection after the answer.
std::string request(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& extra_headers = "") {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers;
  // A POST or PATCH without a body still declares a length of 0, so the server need not wait for
  // one.
  if (!body.empty() || method == "POST" || method == "PATCH")
    r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// Gives depth brackets on either side: nested(2) is [["x"]]. The inner text is placed as it stands
// and must be valid JSON itself.
std::string nested(size_t depth, const std::string& inner = "\"x\"") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

class StaysUpAndRefuses : public ServerTest {
 protected:
  void configure(Config& cfg) override {
    // The process id keeps test runs going on at the same time out of each other's folders. Cases
    // within one process use the same path, which works because TearDown removes it.
    root_ = std::filesystem::temp_directory_path() / ("vesk-stays-up-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "site");
    std::ofstream(root_ / "site" / "index.html") << "<!doctype html><div id=root></div>";
    // Lies next to the served folder, not in it: a path that climbs one level would reach it, and
    // its text is what those answers are searched for.
    std::ofstream(root_ / "secret.txt") << "outside the web root";
    cfg.web_root = (root_ / "site").string();
    // Several tests count on this number: four wrong passwords leave an account open, the fifth
    // locks it.
    cfg.lockout_threshold = 5;
    cfg.stream_delay_ms = 2;  // answers take long enough to be interrupted
  }
  // The order matters: the health check needs the server running, and the folder goes last because
  // the server serves from it. The check is an EXPECT, so a dead server still gets cleaned up
  // after.
  void TearDown() override {
    // Whatever the case did, the server still answers.
    auto health = client_->Get("/api/v1/health");
    EXPECT_TRUE(health && health->status == 200) << "the server no longer answers";
    ServerTest::TearDown();
    std::filesystem::remove_all(root_);
  }
  static std::string bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }
  std::filesystem::path root_;
};

// One bad request each: what it must be answered with, and what the answer must not carry.
struct Case {
  const char* what;
  // Called when the case runs, with the token of a signed-in user; cases that test a signed-out
  // caller ignore it.
  std::function<std::string(const std::string& token)> make;
  int status;
  std::string field = "";       // a 422 names this field in detail[0].loc
  std::string forbidden = "";   // never in the answer
  std::string header = "";      // the answer carries this header...
  std::string header_part = ""; // ...holding this text
};

TEST_F(StaysUpAndRefuses, BadRequestsAreRefusedAndTheServerStaysUp) {
  std::string token = login("analyst");
  // Login and conversation are both valid, so a refusal can only come from the bad value.
  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  // Depth decides which field is named. At 3000 levels and more the whole body is refused, so the
  // location ends in "body"; 40 levels are read normally and then fail as a wrong type, so it ends
  // in "username". Paths that climb out of the web root are answered with 200, so there the status
  // proves nothing and the forbidden text has to.
  const std::vector<Case> cases = {
      {"deeply nested JSON in a checked field, signed out",
       [](auto&) { return request("POST", "/api/v1/auth/login", "{\"username\": " + nested(100000) + ", \"password\": \"x\"}"); },
       422, "body"},
      {"deeply nested JSON in a chat body",
       [&](auto& t) { return request("POST", "/api/v1/chat", "{\"conversation_id\": \"" + conv + "\", \"content\": " + nested(5000) + "}", bearer(t)); },
       422, "body"},
      {"deeply nested objects in personal settings",
       [](auto& t) {
         std::string deep;
         // Opens 3000 objects one inside the other around the number 1. They are closed by as many
         // braces, and one more closes the body itself.
         for (int i = 0; i < 3000; ++i) deep += "{\"a\":";
         return request("PATCH", "/api/v1/me/customization", "{\"preferences\":" + deep + "1" + std::string(3000, '}') + "}", bearer(t));
       },
       422, "body"},
      {"a wrong-typed value is named, not echoed whole",
       [](auto&) { return request("POST", "/api/v1/auth/login", "{\"username\": " + nested(40) + ", \"password\": \"x\"}"); },
       422, "username", "[[[["},
      {"regenerate given as text",
       [&](auto& t) { return request("POST", "/api/v1/chat", json{{"conversation_id", conv}, {"regenerate", "yes"}}.dump(), bearer(t)); },
       422, "regenerate"},
      {"top_k given as text",
       [](auto& t) { return request("POST", "/api/v1/kb/kb-policies/search", json{{"query", "basel"}, {"top_k", "x"}}.dump(), bearer(t)); },
       422, "top_k"},
      {"shortcut mode given as a number",
       [](auto& t) { return request("POST", "/api/v1/me/shortcuts", json{{"command", "memo"}, {"text", "x"}, {"mode", 5}}.dump(), bearer(t)); },
       422, "mode"},
      {"a 1 MB title for a new conversation",
       [](auto& t) { return request("POST", "/api/v1/conversations", json{{"title", std::string(1 << 20, 't')}}.dump(), bearer(t)); },
       422, "title"},
      {"attachment ids that are not a list",
       [&](auto& t) { return request("POST", "/api/v1/chat", json{{"conversation_id", conv}, {"content", "hi"}, {"attachment_ids", 7}}.dump(), bearer(t)); },
       422, "attachment_ids"},
      {"personal settings that are null",
       [](auto& t) { return request("PATCH", "/api/v1/me/customization", "{\"preferences\": null}", bearer(t)); },
       422, "preferences"},
      {"the parent of the web root",
       [](auto&) { return request("GET", "/.."); }, 200, "", "outside the web root"},
      {"a file beside the web root",
       [](auto&) { return request("GET", "/../secret.txt"); }, 200, "", "outside the web root"},
      {"an encoded climb out of the web root",
       [](auto&) { return request("GET", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd"); }, 200, "", "root:"},
      {"the interface carries its content policy",
       [](auto&) { return request("GET", "/chat/c-1"); }, 200, "", "", "Content-Security-Policy", "img-src 'self' data: blob:"},
      {"a forged Host header does not reach sign-in addresses",
       [](auto&) {
         std::string body = json{{"provider_id", "demo-sso"}}.dump();
         return "POST /api/v1/auth/oidc/session HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n"
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
       },
       200, "", "evil.example"},
      {"an oversized declared length is refused before its body is sent",
       [](auto& t) { return "POST /api/v1/attachments HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string("Authorization: Bearer ") + t +
                            "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 99999999999\r\n\r\n"; },
       413},
      {"a declared length beyond any number",
       [](auto&) { return std::string("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 184467440737095516150\r\n\r\n"); },
       413},
  };
  // The last two cases only declare a length. The final one is ten times the largest 64-bit
  // number, so it must be recognised as too large and not wrap round or be cut to something
  // acceptable. Their short limit of 3 makes waiting for the body count as a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The body of an oversized request is never sent: only a prompt answer passes.
    RawAnswer a = send_raw(port_, c.make(token), c.status == 413 ? 3 : 20);
    ASSERT_EQ(a.status, c.status) << a.head << a.body.substr(0, 300);
    if (!c.field.empty()) {
      json detail = json::parse(a.body)["detail"];
      ASSERT_TRUE(detail.is_array());
      // The location is a path that ends in the field, so only its last part is compared.
      EXPECT_EQ(detail[0]["loc"].back(), c.field);
    }
    if (!c.forbidden.empty()) EXPECT_EQ(a.body.find(c.forbidden), std::string::npos);
    if (!c.header.empty()) EXPECT_TRUE(a.has_header(c.header, c.header_part)) << a.head;
    // The limit of 64 KiB catches answers that repeat their input: the title is 1 MB long, and the
    // deepest nesting has 200,000 brackets.
    EXPECT_LT(a.body.size(), 64u * 1024) << "the answer echoes the request";
    // Asked after each case, so that a failure is pinned to the request that caused it; TearDown
    // could only say that one of them did.
    auto health = get("/api/v1/health");
    ASSERT_TRUE(health && health->status == 200) << "down after: " << c.what;
  }
}

TEST_F(StaysUpAndRefuses, DeletingAConversationWhileItsAnswerStreams) {
  std::string token = login("analyst");
  // Reads the table directly, because generated files of a deleted conversation could no longer be
  // found through its address.
  auto generated_files = [&] { return (*services().db.one("SELECT COUNT(*) AS n FROM stored_files WHERE source = 'files'"))["n"]; };
  // Taken once before the loop, so a file left behind by an earlier question also fails the later
  // rounds.
  json files_before = generated_files();
  // Each question reaches a different write into the deleted conversation: a generated file, a page,
  // and the stored answer at the end.
  for (std::string question : {"think step by step, then export a csv file as a long answer",
                               "think it through and build an html page as a long answer", "why? write a long answer essay"}) {
    SCOPED_TRACE(question);
    std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
    httplib::Client streamer("127.0.0.1", port_);
    // The first client is busy until its answer ends, so the deletion needs a connection of its
    // own.
    httplib::Client other("127.0.0.1", port_);
    std::string received;
    bool deleted = false;
    auto headers = auth(token);
    // The request is filled in by hand to attach a receiver, which gets the answer piece by piece
    // while the server is still writing it.
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/v1/chat";
    req.headers = headers;
    req.headers.emplace("Content-Type", "application/json");
    req.body = json{{"conversation_id", conv}, {"content", question}}.dump();
    // Runs on the same thread as send(), so the deletion is complete before the next piece is
    // read. The text is collected first and searched as a whole, since an event name may be split
    // between two pieces.
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
      received.append(data, n);
      // Delete as soon as the answer has started, while the rest is still being written.
      if (!deleted && received.find("event: message_start") != std::string::npos) {
        // Set before the call, so the deletion goes out once, although the event name stays in the
        // collected text for every later piece.
        deleted = true;
        EXPECT_EQ(other.Delete("/api/v1/conversations/" + conv, headers)->status, 204);
      }
      // False would cancel the request, and the test would then see a client hanging up instead of
      // a deleted conversation.
      return true;
    };
    auto r = streamer.send(req);
    ASSERT_TRUE(r) << "the stream broke off";
    auto events = parse_sse(received);
    // Guards the indexes below: with fewer than two events, size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(events.size(), 2u);
    // The stream has to end in an orderly way, with the error first and message_end last, so a
    // reader that waits for message_end is not left hanging.
    EXPECT_EQ(events[events.size() - 2].name, "error");
    EXPECT_EQ(events[events.size() - 2].data["code"], "conversation_deleted");
    EXPECT_EQ(events.back().name, "message_end");
    EXPECT_EQ(get("/api/v1/conversations/" + conv, token)->status, 404);
    // Nothing the answer made survives the deleted conversation.
    EXPECT_EQ(generated_files(), files_before);
  }
}

TEST_F(StaysUpAndRefuses, StreamsLeaveWorkersForShortRequests) {
  std::string token = login("analyst");
  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  // Every stream slot taken: a further answer is refused before anything is stored, short requests go on.
  services().active_streams = services().max_streams();
  int status = 0;
  chat({{"conversation_id", conv}, {"content", "hello"}}, token, &status);
  EXPECT_EQ(status, 503);
  EXPECT_TRUE(body(get("/api/v1/conversations/" + conv, token))["messages"].empty());
  // No real stream holds the slots taken above, so nothing would ever give them back; the test has
  // to clear them itself.
  services().active_streams = 0;
  chat({{"conversation_id", conv}, {"content", "hello"}}, token, &status);
  EXPECT_EQ(status, 200);
  // The slot of a finished answer is given back (once the server has let go of the finished answer).
  for (int i = 0; i < 10000 && services().active_streams != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The wait ends after 10000 rounds of at least a millisecond, so a slot that is never returned
  // fails here, after ten seconds or more, instead of hanging the run.
  EXPECT_EQ(services().active_streams, 0);
}

TEST_F(StaysUpAndRefuses, PagesOfOtherOriginsCannotReadAnswers) {
  struct OriginCase {
    std::string origin;
    bool allowed;
  };
  const std::vector<OriginCase> cases = {
      {"brivan://localhost", true},                                   // the desktop app
      {"http://127.0.0.1:" + std::to_string(port_), true},             // this server's own pages
      {"https://evil.example", false},
      {"http://127.0.0.1:" + std::to_string(port_ + 1), false},        // another local service
      {"null", false},
      {"brivan://localhost.evil.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    auto pre = client_->Options("/api/v1/auth/login", {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
    // A missing header reads as an empty text, so this also proves that refused origins get no
    // header at all. The allowed origin is repeated exactly, not answered with a wildcard.
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
    // The preflight alone is not enough: browsers look for the header on the real answer too, and
    // it is this one that would carry the sign-in to the page.
    auto r = client_->Post("/api/v1/auth/login", {{"Origin", c.origin}},
                           json{{"username", "analyst"}, {"password", password("analyst")}}.dump(), "application/json");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
  }
}

TEST_F(StaysUpAndRefuses, OrganisationSignInNeedsTheAccountsPassword) {
  // Opens a sign-in request and returns its id with the path of the approval page. The address has
  // to begin with this server's own; rfind from position 0 tests just that. The host is cut off
  // because client_ takes paths only.
  auto start = [&] {
    json s = body(post("/api/v1/auth/oidc/session", {{"provider_id", "demo-sso"}}));
    std::string url = s["authorize_url"];
    EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(port_) + "/oidc/authorize/", 0), 0u) << url;
    return std::pair<std::string, std::string>(s["session_id"], url.substr(url.find("/oidc/")));
  };
  auto approve = [&](const std::string& path, const std::string& form) {
    return client_->Post(path, form, "application/x-www-form-urlencoded");
  };
  // Disabled directly in the database, so that the correct password meets an inactive account.
  services().db.exec("UPDATE users SET is_active = 0 WHERE username = 'newhire'");
  struct Attempt {
    const char* what;
    std::string form;
    int status;
  };
  // An unknown name and a wrong password share the status 401, so it does not tell which names
  // exist. Only someone with the right password learns that an account is disabled.
  const std::vector<Attempt> refused = {
      {"no password", "decision=approve&username=admin", 401},
      {"a wrong password", "decision=approve&username=admin&password=guess", 401},
      {"an unknown account", "decision=approve&username=ghost&password=x", 401},
      {"a disabled account with its password", "decision=approve&username=newhire&password=" + password("newhire"), 403},
  };
  // One request serves all the attempts below, which shows that a refusal neither completes it nor
  // uses it up.
  auto [id, path] = start();
  for (const auto& a : refused) {
    SCOPED_TRACE(a.what);
    auto answer = approve(path, a.form);
    EXPECT_EQ(answer->status, a.status);
    // The person sees the provider's page again with the reason, not a bare error.
    EXPECT_NE(answer->body.find("<form"), std::string::npos) << answer->body;
    // The request stays open: nothing was handed out.
    EXPECT_EQ(body(get("/api/v1/auth/oidc/session/" + id))["status"], "pending");
  }
  // A locked account is refused even with its password.
  for (int i = 0; i < 5; ++i) post("/api/v1/auth/login", {{"username", "admin"}, {"password", "wrong"}});
  // The five failed sign-ins before this reach the threshold by themselves, whether or not the
  // attempts on the provider's page were counted as well.
  EXPECT_EQ(approve(path, "decision=approve&username=admin&password=" + password("admin"))->status, 423);
  EXPECT_EQ(body(get("/api/v1/auth/oidc/session/" + id))["status"], "pending");

  // The same path that refused every earlier attempt now succeeds, and the session goes to the
  // account whose password was given.
  auto ok = approve(path, "decision=approve&username=analyst&password=" + password("analyst"));
  ASSERT_EQ(ok->status, 200);
  json done = body(get("/api/v1/auth/oidc/session/" + id));
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["user"]["username"], "analyst");
}

TEST_F(StaysUpAndRefuses, ParallelWrongPasswordsLockTheAccount) {
  constexpr int kGuesses = 12;
  std::vector<std::thread> threads;
  std::mutex m;
  std::map<int, int> statuses;
  for (int i = 0; i < kGuesses; ++i)
    threads.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", port_);
      // Twelve password checks at once can take long on a small machine, and a timeout would be
      // counted as a missing answer.
      c.set_read_timeout(60, 0);
      auto r = c.Post("/api/v1/auth/login", json{{"username", "analyst"}, {"password", "guess-" + std::to_string(i)}}.dump(),
                      "application/json");
      std::lock_guard lock(m);
      // A request without an answer is counted under 0, which makes the sums below come out wrong
      // instead of passing unnoticed.
      ++statuses[r ? r->status : 0];
    });
  for (auto& t : threads) t.join();
  // Only the guesses before the threshold are plain refusals; the account is locked for the rest.
  EXPECT_EQ(statuses[401], 4);
  EXPECT_EQ(statuses[423], kGuesses - 4);
  // A lock has to hold against the right password too, or guessing could go on behind it.
  EXPECT_EQ(post("/api/v1/auth/login", {{"username", "analyst"}, {"password", password("analyst")}})->status, 423);
}

TEST_F(StaysUpAndRefuses, UnknownUserNamesTakeAsLongAsWrongPasswords) {
  // Also insists on 401: an account locked by mistake would answer 423 and spoil the comparison.
  auto timed = [&](const std::string& user) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(post("/api/v1/auth/login", {{"username", user}, {"password", "not-the-password"}})->status, 401);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  std::vector<double> known, unknown;
  // Interleaved, so load on the machine affects both alike; fewer than the lockout threshold.
  for (int i = 0; i < 4; ++i) {
    known.push_back(timed("analyst"));
    // A new name each time, so no unknown name collects failures of its own.
    unknown.push_back(timed("nobody-" + std::to_string(i)));
  }
  // After sorting, index 1 is the second fastest of four, which a single slow or unusually quick
  // run does not decide. If a known name takes 100 ms there, an unknown one must take more than
  // 40; without the hash it would take about 2.
  std::sort(known.begin(), known.end());
  std::sort(unknown.begin(), unknown.end());
  // Without the dummy hash an unknown name is refused some fifty times faster.
  EXPECT_GT(unknown[1], known[1] * 0.4) << "unknown " << unknown[1] << " ms, known " << known[1] << " ms";
}

TEST_F(StaysUpAndRefuses, ArchiveEntriesStayInsideTheirFolders) {
  std::string token = login("analyst");
  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  std::vector<std::string> ids;
  // Names that mean a folder, climb out of one, or do so with the backslashes Windows treats as
  // separators.
  for (std::string name : {"..", ".", "a/../../evil.sh", "..\\..\\win.bat"}) {
    httplib::MultipartFormDataItems items = {{"file", "x", name, "text/plain"}};
    auto r = client_->Post("/api/v1/attachments", auth(token), items);
    // Such names are accepted at upload; what counts here is the name each file gets in the
    // archive.
    ASSERT_EQ(r->status, 201) << name;
    ids.push_back(body(r)["id"]);
  }
  // Sending the message ties the uploads to the conversation, and the archive is made per
  // conversation.
  auto events = chat({{"conversation_id", conv}, {"content", "hello"}, {"attachment_ids", ids}}, token);
  ASSERT_FALSE(events.empty());
  auto zip = get("/api/v1/chats/" + conv + "/assets/archive", token);
  ASSERT_EQ(zip->status, 200);
  auto entries = zip_read(zip->body);
  ASSERT_TRUE(entries);
  // No file may be dropped for its name: four go in and four must come out.
  ASSERT_EQ(entries->size(), ids.size());
  for (const auto& e : *entries) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(e.name.rfind("uploaded/", 0), 0u);
    // The prefix "uploaded/" is 9 characters long; what follows has to be a plain file name.
    std::string rest = e.name.substr(9);
    EXPECT_FALSE(rest.empty());
    EXPECT_EQ(rest.find_first_of("/\\\n"), std::string::npos);
    // A name made only of dots has no separator and would pass the check above, yet "uploaded/.."
    // leads back out of the folder.
    EXPECT_NE(rest.find_first_not_of('.'), std::string::npos);
  }
}

}  // namespace
}  // namespace vesk::test
