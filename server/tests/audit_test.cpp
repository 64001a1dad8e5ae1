/*
 * Exercises the audit log through a running test server: what gets recorded, how the hash chain
 * shows tampering, how pseudonymisation and retention change old entries, and how entries reach
 * outside collectors. Tests act through the HTTP API, then read or edit the database directly to
 * check or damage what was stored. Two small in-process collectors listen on loopback in their own
 * threads and keep what they receive behind a mutex. Delivery happens in the background, so tests
 * poll for its effects with eventually() and do not expect them at once. Entries written by a
 * test's own requests count too, so the order of calls matters wherever a total or the newest
 * entry is compared.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include <openssl/ssl.h>

#include "audit/audit_log.h"
#include "audit/delivery.h"
#include "connectors/connectors.h"
#include "harness.h"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// A collector on a loopback port: TCP (octet-counted frames) or UDP (one message per datagram).
class Collector {
 public:
  // With the default port 0 the number to use is read back from bound.port; passing a number lets
  // a test come up again on a port it already knows.
  explicit Collector(bool udp, int port = 0) : udp_(udp) {
    LoopbackSocket bound = bind_loopback(udp ? SOCK_DGRAM : SOCK_STREAM, port);
    fd_ = bound.fd;
    port_ = bound.port;
    // The 200 ms receive timeout also ends a waiting accept(), so serve() gets back to its check
    // of stop_. Without it the join in the destructor could wait forever.
    timeval tv{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Started last, because serve() uses fd_ straight away.
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the loop, the join waits for it, and the descriptor is closed
  // after that, so the thread can't touch a closed or reused one.
  ~Collector() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  // Hands out a copy made under the lock, so a test can walk through it while the thread goes on
  // adding messages.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  // Serves one TCP connection at a time: a second client waits to be accepted until the first has
  // closed or the collector stops.
  void serve() {
    while (!stop_) {
      if (udp_) {
        // Larger than the biggest UDP payload (65,507 bytes over IPv4), so no datagram is cut
        // short.
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        // A timeout gives -1 and an empty datagram 0; neither is kept as a message.
        if (n > 0) add(std::string(buf, static_cast<size_t>(n)));
        continue;
      }
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // The connection needs a timeout of its own, so that a client holding it open without
      // sending can't keep the thread from seeing stop_.
      timeval tv{0, 200000};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string stream;
      char buf[65536];
      for (;;) {
        // 0 means the peer has closed. A negative result is normally just the timeout, so reading
        // goes on unless the collector is stopping.
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n > 0) stream.append(buf, static_cast<size_t>(n));
        else if (n == 0 || stop_) break;
        // RFC 6587 octet counting: "LEN SP MSG".
        for (;;) {
          // TCP may split a frame or join several, so whole frames are taken off the front in a
          // loop. From "5 hello3 abc" the space is at 1 and the length is 5: "hello" is kept, 1 +
          // 1 + 5 = 7 bytes are erased, and "3 abc" is next.
          auto sp = stream.find(' ');
          if (sp == std::string::npos) break;
          size_t len = std::stoul(stream.substr(0, sp));
          // An incomplete frame stays in the stream until a later recv() brings the rest.
          if (stream.size() < sp + 1 + len) break;
          add(stream.substr(sp + 1, len));
          stream.erase(0, sp + 1 + len);
        }
      }
      close(c);
    }
  }
  void add(std::string m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
  }
  bool udp_;
  int fd_ = -1, port_ = 0;
  // Set by the thread that destroys the collector and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::thread thread_;
};

// A TLS collector on loopback with a certificate of a throwaway authority for "localhost" and 127.0.0.1.
class TlsCollector {
 public:
  // certs_ is the first member, so the certificate and key files named by it are ready when this
  // body loads them.
  TlsCollector() {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, certs_.cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, certs_.key_file.c_str(), SSL_FILETYPE_PEM);
    LoopbackSocket bound = bind_loopback();
    fd_ = bound.fd;
    port_ = bound.port;
    timeval tv{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    thread_ = std::thread([this] {
      while (!stop_) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        // The accepted socket inherits the listener's short timeout (there only so that stop_ is
        // seen); a handshake on a busy machine can take longer than that.
        timeval handshake{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &handshake, sizeof handshake);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        // A client that breaks off the handshake leaves nothing in received_.
        if (SSL_accept(ssl) == 1) {
          char buf[65536];
          // The bytes are gathered until the client closes, fails or stays silent for the 10
          // seconds, and are published together. A test therefore sees a message after its
          // connection has ended, not while it is open.
          std::string got;
          int n;
          while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
          // Taken after the reading loop, so received() is not held up by a slow client.
          std::lock_guard lock(mutex_);
          received_ += got;
        }
        SSL_free(ssl);
        // SSL_set_fd() leaves ownership of the socket with the caller, so SSL_free() does not
        // close it.
        close(c);
      }
    });
  }
  // The context is freed after the join, because the thread creates its SSL objects from it.
  ~TlsCollector() {
    stop_ = true;
    thread_.join();
    close(fd_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  // The authority a client has to be given before it will accept this collector's certificate.
  const std::string& ca_pem() const { return certs_.ca_pem; }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  TestCertificates certs_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  // The decrypted bytes of finished connections, one after the other, with the length prefixes
  // still in them.
  std::string received_;
  std::thread thread_;
};

// Adds short calls for the audit endpoints to the server fixture, so that tests read the log the
// way an administrator's client does.
class AuditTest : public ServerTest {
 protected:
  // No scheduled passes: each test starts its retention runs itself.
  void configure(Config& cfg) override { cfg.connector_check_seconds = 0; }
  httplib::Result put(const std::string& path, const json& b, const std::string& token) {
    return client_->Put(path, auth(token), b.dump(), "application/json");
  }
  // The query is appended as it stands and so has to bring its own "?". The answer holds a page of
  // items, newest first, and the total number of matches.
  json entries(const std::string& token, const std::string& query = "") {
    auto r = get("/api/v1/admin/audit" + query, token);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r);
  }
  // Asks for the check of the chain by itself, with no earlier head to compare against.
  json verify(const std::string& token) { return body(get("/api/v1/admin/audit/verify", token)); }
};

TEST_F(AuditTest, SignInsPromptsAndAdminWritesAreRecordedAndFiltered) {
  // The refused sign-in is made on a real account, so that its entry can be found further down by
  // that user's id.
  ASSERT_EQ(post("/api/v1/auth/login", {{"username", "analyst"}, {"password", "wrong"}})->status, 401);
  std::string analyst = login("analyst");
  std::string admin = login("admin");
  auto conv = post("/api/v1/conversations", json::object(), analyst);
  chat({{"conversation_id", body(conv)["id"]}, {"content", "What is the credit policy?"}}, analyst);
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"brand_name", "Acme"}, {"audit_hec_token", "s3cret"}}, admin)->status, 200);

  // A snapshot that the paging checks below compare with; that works because reading the log adds
  // no entry to it.
  json all = entries(admin);
  std::set<std::string> kinds;
  for (const auto& e : all["items"]) kinds.insert(e["kind"].get<std::string>());
  // Checks that these kinds are present and lets others appear beside them.
  for (const char* k : {"login", "login_failed", "chat_request", "model_call", "admin_action"}) EXPECT_TRUE(kinds.count(k)) << k;
  // Newest first; the settings write names its path, never the secret it carried.
  EXPECT_EQ(all["items"][0]["kind"], "admin_action");
  // The request went to /api/v1/admin/settings: the summary gives the method and the path without
  // the version prefix.
  EXPECT_EQ(all["items"][0]["summary"], "PATCH /admin/settings");
  EXPECT_EQ(all.dump().find("s3cret"), std::string::npos);

  std::string analyst_id = body(get("/api/v1/auth/me", analyst))["id"];
  // The wrong password does not hide whose account was tried: the entry carries the user's id, and
  // the two filters together leave exactly this one.
  json failed = entries(admin, "?kind=login_failed&user_id=" + analyst_id);
  ASSERT_EQ(failed["total"], 1);
  EXPECT_EQ(failed["items"][0]["user"]["username"], "analyst");

  // Skips the newest entry and takes the next two, so the first item here is the second of the
  // full list. The total still counts all matches, not the page.
  json page = entries(admin, "?limit=2&offset=1");
  EXPECT_EQ(page["items"].size(), 2u);
  EXPECT_EQ(page["total"], all["total"]);
  EXPECT_EQ(page["items"][0]["id"], all["items"][1]["id"]);
  // The search looks in summaries; a LIKE wildcard in it is taken literally.
  EXPECT_EQ(entries(admin, "?q=%25")["total"], 0);
  // A plain word does match, so the zero above comes from taking the decoded percent sign
  // literally and not from a search that never finds anything.
  EXPECT_GE(entries(admin, "?q=settings")["total"], 1);
  EXPECT_EQ(entries(admin, "?from=2999-01-01")["total"], 0);
}

TEST_F(AuditTest, ChainVerifiesAndFindsTampering) {
  std::string admin = login("admin");
  // With the administrator's sign-in this makes at least four entries, so entry 2 has an intact
  // one before it and others after it.
  for (int i = 0; i < 3; ++i) login("analyst");
  json ok = verify(admin);
  EXPECT_TRUE(ok["ok"]);
  int64_t n = ok["checked"];
  EXPECT_GE(n, 4);
  EXPECT_EQ(ok["last_hash"].get<std::string>().size(), 64u);

  // Each kind of edit made directly in the database is found at the edited entry.
  struct Case {
    // Used in failure messages, to tell which edit went unnoticed.
    const char* name;
    const char* sql;
  } cases[] = {
      {"summary", "UPDATE audit_log SET summary = 'Nothing happened' WHERE seq = 2"},
      {"details", "UPDATE audit_log SET details = '{}' WHERE seq = 2"},
      {"who", "UPDATE audit_log SET username = 'admin' WHERE seq = 2"},
      {"hash and digest together", "UPDATE audit_log SET details = '{}', details_digest = 'x' WHERE seq = 2"},
  };
  // Verification reports the id of the first bad entry, while the edits address it by seq, so the
  // id is looked up beforehand.
  std::string second = (*services().db.one("SELECT id FROM audit_log WHERE seq = 2"))["id"];
  for (const auto& c : cases) {
    // Each case starts from an intact chain: the row is saved here and put back at the end of the
    // pass.
    auto saved = *services().db.one("SELECT * FROM audit_log WHERE seq = 2");
    services().db.exec(c.sql);
    json broken = verify(admin);
    EXPECT_FALSE(broken["ok"]) << c.name;
    EXPECT_EQ(broken["first_bad_id"], second) << c.name;
    // Counts the entries found good before the bad one: with entry 2 edited, that is entry 1
    // alone.
    EXPECT_EQ(broken["checked"], 1) << c.name;
    // Puts back the four columns the cases touch. A new case that edits another column has to add
    // it here, or the cases after it would run on a broken chain.
    services().db.exec("UPDATE audit_log SET summary = ?, details = ?, username = ?, details_digest = ? WHERE seq = 2",
                       {saved["summary"], saved["details"], saved["username"], saved["details_digest"]});
  }
  // Shows that the rows were put back exactly, so that the deletion below is the one thing wrong
  // with the chain.
  EXPECT_TRUE(verify(admin)["ok"]);
  // A removed entry breaks the link of the one after it.
  std::string third = (*services().db.one("SELECT id FROM audit_log WHERE seq = 3"))["id"];
  services().db.exec("DELETE FROM audit_log WHERE seq = 2");
  EXPECT_EQ(verify(admin)["first_bad_id"], third);
}

// Edits a stored entry, lets the case look at the log, and puts the entry back as it was.
class RowEdit {
 public:
  // Has to be created before the edit, as it saves the row as it finds it. The result of the query
  // is dereferenced at once, so the entry must exist.
  RowEdit(Db& db, int64_t seq) : db_(db), seq_(seq), saved_(*db.one("SELECT * FROM audit_log WHERE seq = ?", {seq})) {}
  // Restores these four columns and no others; an edit to the summary, for instance, would remain.
  // Being a destructor, it also runs when a failed assertion leaves the test early.
  ~RowEdit() {
    db_.exec("UPDATE audit_log SET user_id = ?, username = ?, details = ?, pseudonymized = ? WHERE seq = ?",
             {saved_["user_id"], saved_["username"], saved_["details"], saved_["pseudonymized"], seq_});
  }
  const json& saved() const { return saved_; }

 private:
  Db& db_;
  int64_t seq_;
  json saved_;
};

// Lets a retention run pseudonymise old entries, then tries edits that imitate or alter its
// result. The flag on an entry is not enough: what the entry holds must agree with what the chain
// recorded about its pseudonymisation.
TEST_F(AuditTest, APseudonymisedEntryHoldsOnlyWhatItsPseudonymisationPutThere) {
  std::string analyst = login("analyst");
  std::string analyst_id = body(get("/api/v1/auth/me", analyst))["id"];
  chat({{"conversation_id", body(post("/api/v1/conversations", json::object(), analyst))["id"]}, {"content", "Hello"}}, analyst);
  // Makes the analyst's entries 40 days old, past the 30 days set below. The administrator signs
  // in after the jump, so that sign-in is recent and stays as it was; it serves as the intact
  // entry further down.
  advance(std::chrono::hours(24 * 40));
  std::string admin = login("admin");
  ASSERT_EQ(put("/api/v1/admin/retention/policies",
                {{"items", {{{"department_id", nullptr}, {"audit_pseudonymize_days", 30}}}}}, admin)->status, 200);
  ASSERT_EQ(post("/api/v1/admin/retention/run", json::object(), admin)->status, 201);
  auto& db = services().db;

  // Each pseudonymisation is itself an entry of the chain, naming exactly the entries it changed.
  std::set<int64_t> named, flagged;
  for (const auto& row : db.query("SELECT details FROM audit_log WHERE json_extract(details, '$.action') = 'audit.pseudonymize'")) {
    // The column holds JSON as text, so it is parsed before its list of entries can be read.
    json details = json::parse(row["details"].get<std::string>());
    for (const auto& seq : details["seqs"]) named.insert(seq.get<int64_t>());
  }
  for (const auto& row : db.query("SELECT seq FROM audit_log WHERE pseudonymized <> 0")) flagged.insert(row["seq"].get<int64_t>());
  ASSERT_GE(flagged.size(), 3u);  // the analyst's sign-in, prompt and model call at least
  // Equality works in both directions: a flagged entry that no record names fails, and so does a
  // named entry without a flag.
  EXPECT_EQ(named, flagged);
  ASSERT_TRUE(verify(admin)["ok"]);

  int64_t pseudonymised = *flagged.begin();
  // The latest sign-in not pseudonymised, which is the administrator's from after the clock was
  // moved.
  int64_t intact = (*db.one("SELECT MAX(seq) AS n FROM audit_log WHERE kind = 'login' AND pseudonymized = 0"))["n"];
  // A genuine pseudonym, borrowed for the case that dresses an untouched entry up as a
  // pseudonymised one.
  std::string pseudonym = (*db.one("SELECT username FROM audit_log WHERE seq = ?", {pseudonymised}))["username"];
  struct Case {
    const char* name;
    int64_t seq;
    std::string sql;
    // Values for the placeholders that come before the last one; the loop adds the entry's seq for
    // the closing "WHERE seq = ?".
    std::vector<SqlValue> params;
  } cases[] = {
      {"who rewritten, flag kept", pseudonymised, "UPDATE audit_log SET username = 'admin' WHERE seq = ?", {}},
      {"the person put back, flag kept", pseudonymised, "UPDATE audit_log SET user_id = ? WHERE seq = ?", {analyst_id}},
      {"particulars rewritten, flag kept", pseudonymised, "UPDATE audit_log SET details = '{\"reason\":\"none\"}' WHERE seq = ?", {}},
      {"flag taken off", pseudonymised, "UPDATE audit_log SET pseudonymized = 0 WHERE seq = ?", {}},
      {"unknown flag", pseudonymised, "UPDATE audit_log SET pseudonymized = 7 WHERE seq = ?", {}},
      {"placeholders on an entry no pseudonymisation names", intact,
       "UPDATE audit_log SET pseudonymized = 2, user_id = NULL, username = ?, details = '{\"pseudonymized\":true}' WHERE seq = ?",
       {pseudonym}},
      {"old-style flag to rewrite who", intact, "UPDATE audit_log SET pseudonymized = 1, username = 'analyst' WHERE seq = ?", {}},
  };
  // Taken by reference because each pass completes the case's parameters. For the person put back,
  // {analyst_id} becomes {analyst_id, seq}, in the order of the placeholders.
  for (auto& c : cases) {
    // Goes out of scope at the end of the pass, after the checks, so the next case finds the chain
    // whole again.
    RowEdit edit(db, c.seq);
    c.params.emplace_back(c.seq);
    db.exec(c.sql, c.params);
    json broken = verify(admin);
    EXPECT_FALSE(broken["ok"]) << c.name;
    EXPECT_EQ(broken["first_bad_id"], edit.saved()["id"]) << c.name;
  }
  // Holds only if each pass has put its row back exactly.
  EXPECT_TRUE(verify(admin)["ok"]);
}

// Builds by hand what an older erasure left in the log, has it adopted, and checks that adoption
// accepts those entries, rejects one forged to look like them, and pins their content from then
// on.
TEST_F(AuditTest, EntriesPseudonymisedByEarlierVersionsStillVerify) {
  auto& db = services().db;
  // A log as an earlier version left it: nothing in it opened it in this version.
  db.exec("DELETE FROM audit_log");
  // The calls that follow fill the emptied log with what the test needs: entries made by the
  // administrator, one of them about the new person, and one made by that person.
  std::string admin = login("admin");
  ASSERT_EQ(post("/api/v1/admin/users", {{"username", "former"}, {"password", "first-pass-1"}, {"role_id", "role-analyst"}}, admin)->status, 201);
  ASSERT_EQ(post("/api/v1/auth/login", {{"username", "former"}, {"password", "first-pass-1"}})->status, 200);
  std::string id = (*db.one("SELECT id FROM users WHERE username = 'former'"))["id"];
  // What erasure stored then: a pseudonym in place of the person, their own particulars dropped, and the
  // pseudonym set into the particulars of entries about them; flag 1, and no entry saying so.
  db.exec("UPDATE audit_log SET user_id = NULL, username = 'erased-0123456789ab', details = '{\"pseudonymized\":true}', "
          "pseudonymized = 1 WHERE user_id = ?", {id});
  // Reaches the entries others made about the person. Their own were given new details by the
  // update before, which hold no user_id any more, so they are not changed twice.
  db.exec("UPDATE audit_log SET details = json_set(details, '$.user_id', 'erased-0123456789ab'), pseudonymized = 1 "
          "WHERE json_extract(details, '$.user_id') = ?", {id});
  int64_t by = (*db.one("SELECT seq FROM audit_log WHERE kind = 'login' AND pseudonymized = 1"))["seq"];
  int64_t about = (*db.one("SELECT seq FROM audit_log WHERE kind = 'admin_action' AND pseudonymized = 1"))["seq"];
  // The administrator's first entry, the sign-in. It lies before both pseudonymised entries and
  // was never flagged.
  int64_t admins = (*db.one("SELECT MIN(seq) AS n FROM audit_log WHERE username = 'admin'"))["n"];
  {
    // Flagged then to name someone else: not taken over when the log is opened, so it stays broken.
    RowEdit forged(db, admins);
    db.exec("UPDATE audit_log SET pseudonymized = 1, username = 'analyst' WHERE seq = ?", {admins});
    audit::adopt_earlier_pseudonyms(services());
    // The forged entry comes before the other flagged ones, so this shows that it was rejected.
    // That the real ones were adopted shows in the verification after the block.
    EXPECT_EQ(verify(admin)["first_bad_id"], forged.saved()["id"]);
  }
  json v = verify(admin);
  ASSERT_TRUE(v["ok"]) << v.dump();
  // The total is taken after the first adoption, so that anything a second one wrote would show as
  // a difference.
  int64_t count = entries(admin)["total"];
  audit::adopt_earlier_pseudonyms(services());  // once per log
  EXPECT_EQ(entries(admin)["total"], count);

  // From then on such an entry holds exactly what it held, and no entry is flagged by hand.
  struct Case {
    const char* name;
    int64_t seq;
    const char* sql;
  } cases[] = {
      {"who rewritten", by, "UPDATE audit_log SET username = 'admin' WHERE seq = ?"},
      {"another pseudonym", by, "UPDATE audit_log SET username = 'erased-ba9876543210' WHERE seq = ?"},
      {"particulars rewritten", about, "UPDATE audit_log SET details = json_set(details, '$.role_id', 'role-admin') WHERE seq = ?"},
      {"flagged after the log was opened", admins,
       "UPDATE audit_log SET pseudonymized = 1, user_id = NULL, username = 'erased-0123456789ab', "
       "details = '{\"pseudonymized\":true}' WHERE seq = ?"},
  };
  for (const auto& c : cases) {
    RowEdit edit(db, c.seq);
    // Each statement here has a single placeholder, so the seq is the whole parameter list.
    db.exec(c.sql, {c.seq});
    EXPECT_EQ(verify(admin)["first_bad_id"], edit.saved()["id"]) << c.name;
  }
  EXPECT_TRUE(verify(admin)["ok"]);
}

// Makes writing to the audit log fail and checks that each audited action then fails with it and
// leaves its table as it was, so that nothing happens without a record.
TEST_F(AuditTest, AChangeWhoseEntryCannotBeWrittenIsNotMade) {
  // The sign-ins and the conversation come before the trigger, because signing in writes an entry
  // and would be refused once the trigger is there.
  std::string admin = login("admin");
  std::string analyst = login("analyst");
  std::string conv = body(post("/api/v1/conversations", json::object(), analyst))["id"];
  auto& db = services().db;
  // SQLite runs this before each insert into the log; RAISE(ABORT) fails the insert with an error,
  // as a real write failure would.
  db.exec("CREATE TRIGGER audit_refuses BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  struct Case {
    const char* name;
    // Kept as a function so that the request is sent inside the loop, after the rows have been
    // counted, and not while the table of cases is being built.
    std::function<httplib::Result()> call;
    const char* count;  // what the change would have added
  } cases[] = {
      {"sign-in", [&] { return post("/api/v1/auth/login", {{"username", "analyst"}, {"password", password("analyst")}}); },
       "SELECT COUNT(*) AS n FROM tokens"},
      {"prompt sent", [&] { return post("/api/v1/chat", {{"conversation_id", conv}, {"content", "Hello"}}, analyst); },
       "SELECT COUNT(*) AS n FROM messages"},
      {"account created", [&] {
         return post("/api/v1/admin/users", {{"username", "refused"}, {"password", "first-pass-1"}, {"role_id", "role-analyst"}}, admin);
       }, "SELECT COUNT(*) AS n FROM users"},
      {"setting saved (entry written by the router)", [&] { return patch("/api/v1/admin/settings", {{"brand_name", "Refused"}}, admin); },
       "SELECT COUNT(*) AS n FROM settings WHERE value LIKE '%Refused%'"},
      {"knowledge base created", [&] { return post("/api/v1/admin/kb", {{"name", "Refused"}}, admin); },
       "SELECT COUNT(*) AS n FROM kbs"},
      {"retention run", [&] { return post("/api/v1/admin/retention/run", json::object(), admin); },
       "SELECT COUNT(*) AS n FROM retention_runs"},
      {"audit export", [&] { return get("/api/v1/admin/audit/export", admin); }, "SELECT COUNT(*) AS n FROM audit_log"},
  };
  for (const auto& c : cases) {
    int64_t before = (*db.one(c.count))["n"];
    auto r = c.call();
    // An httplib result is false when no response came at all, and reading the status of such a
    // result would crash the test.
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, 500) << c.name << ": " << r->body;
    // The status alone would not prove much: the same count as before shows that the change was
    // undone or never made.
    EXPECT_EQ((*db.one(c.count))["n"], before) << c.name;
  }
  db.exec("DROP TRIGGER audit_refuses");
  // The same kind of request works once the trigger is gone, and the chain is intact after it, so
  // the refused attempts left no gap behind.
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"brand_name", "Accepted"}}, admin)->status, 200);
  EXPECT_EQ(entries(admin, "?limit=1")["items"][0]["summary"], "PATCH /admin/settings");
  EXPECT_TRUE(verify(admin)["ok"]);
}

// Runs each kind of export and checks that the newest entry names who made it, which export it was
// and what range or selection it covered.
TEST_F(AuditTest, EveryExportIsRecordedWithWhatItCovers) {
  std::string admin = login("admin");
  std::string analyst_id = body(get("/api/v1/auth/me", login("analyst")))["id"];
  struct Case {
    std::string path;
    const char* action;
    // The details to compare, key by key; an entry may hold more than is listed here.
    json covers;
  } cases[] = {
      {"/api/v1/admin/audit/export?from=2026-01-01&to=2030-12-31", "admin.audit.export", {{"from", "2026-01-01"}, {"to", "2030-12-31"}}},
      {"/api/v1/admin/audit/export", "admin.audit.export", {{"from", nullptr}, {"to", nullptr}}},
      {"/api/v1/admin/usage?format=csv&from=2026-12-01&to=2026-12-14&group_by=user", "admin.usage.export",
       {{"from", "2026-12-01"}, {"to", "2026-12-14"}, {"group_by", "user"}}},
      {"/api/v1/admin/users/" + analyst_id + "/export?from=2026-01-01", "admin.user.export",
       {{"user_id", analyst_id}, {"from", "2026-01-01"}, {"to", nullptr}}},
      {"/api/v1/admin/skills/skill-translator/export?mode=full", "admin.skills.export",
       {{"skill_ids", {"skill-translator"}}, {"mode", "full"}}},
  };
  for (const auto& c : cases) {
    auto r = get(c.path, admin);
    ASSERT_EQ(r->status, 200) << c.path << ": " << r->body;
    // Read straight after the export, as the next one in the loop becomes the newest entry in its
    // turn.
    json newest = entries(admin, "?limit=1")["items"][0];
    EXPECT_EQ(newest["user"]["username"], "admin") << c.path;
    EXPECT_EQ(newest["details"]["action"], c.action) << c.path;
    for (const auto& [key, value] : c.covers.items()) EXPECT_EQ(newest["details"][key], value) << c.path << " " << key;
  }
  // The audit export holds the entry that records it; reading the usage table on screen is no export.
  std::string last_line;
  // Lines run from oldest to newest, so the last one belongs to the export that produced it.
  std::istringstream lines(get("/api/v1/admin/audit/export", admin)->body);
  for (std::string line; std::getline(lines, line);) last_line = line;
  EXPECT_EQ(json::parse(last_line)["details"]["action"], "admin.audit.export");
  int64_t total = entries(admin)["total"];
  // The same address with format=csv was recorded as an export in the cases above; without it the
  // total has to stay where it is.
  ASSERT_EQ(get("/api/v1/admin/usage?group_by=user", admin)->status, 200);
  EXPECT_EQ(entries(admin)["total"], total);
}

// The head is the seq and hash of the newest entry. Someone who keeps a copy outside can later
// show that the log still contains it, which exposes a log that was cut short, something the chain
// can't show by itself.
TEST_F(AuditTest, TheChainHeadIsHandedOutAndAnEarlierOneIsCheckedLater) {
  std::string admin = login("admin");
  login("analyst");
  auto& db = services().db;
  // Reads the head from the table and not through the API, and does so anew on each call, because
  // requests such as an export move it on.
  auto newest = [&] { return *db.one("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1"); };
  json held = verify(admin)["head"];
  EXPECT_EQ(held, newest());

  // Every line of an export carries the head as it was when the export was made (its own entry).
  std::istringstream lines(get("/api/v1/admin/audit/export", admin)->body);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(json::parse(line)["head"], newest()) << line;
  // There are at least three lines: the two sign-ins and the export itself.
  EXPECT_GT(count, 2);
  // So does every entry that goes to a collector, in each format.
  json entry = *audit::entry_at(services(), 1);
  // Entry 1 is the oldest, yet it carries the head as it is now and not its own seq and hash.
  ASSERT_EQ(entry["head"], newest());
  // In CEF the head is one value, seq and hash joined by a colon, such as "5:" followed by the
  // hash.
  std::string head_text = std::to_string(newest()["seq"].get<int64_t>()) + ":" + newest()["hash"].get<std::string>();
  EXPECT_NE(audit::syslog_message(entry, "cef", "h").find(" cs2Label=head cs2=" + head_text), std::string::npos);
  std::string rfc = audit::syslog_message(entry, "rfc5424", "h");
  // The JSON text begins 5 bytes after the closing bracket: the bracket and the space are 2, the
  // byte order mark is 3.
  EXPECT_EQ(json::parse(rfc.substr(rfc.find("] \xEF\xBB\xBF{") + 5))["head"], newest());
  EXPECT_EQ(audit::hec_event(entry, "h")["event"]["head"], newest());

  auto verify_with = [&](const json& head) {
    return body(get("/api/v1/admin/audit/verify?head_seq=" + std::to_string(head["seq"].get<int64_t>()) +
                    "&head_hash=" + head["hash"].get<std::string>(), admin));
  };
  // Adds another entry, so the held head now lies inside the chain and no longer at its end.
  login("analyst");
  json later = verify_with(held);
  EXPECT_TRUE(later["ok"]);
  EXPECT_EQ(later["earlier_head"]["on_chain"], true);
  EXPECT_GT(later["head"]["seq"], held["seq"]);

  // Cutting the log back to before the held head leaves a chain that is intact in itself.
  db.exec("DELETE FROM audit_log WHERE seq >= ?", {held["seq"]});
  EXPECT_TRUE(verify(admin)["ok"]);
  json cut = verify_with(held);
  // The plain check has just passed on the same log, so it is the held head, no longer found, that
  // turns the answer to false.
  EXPECT_FALSE(cut["ok"]);
  EXPECT_EQ(cut["earlier_head"]["on_chain"], false);
  // Entry 1 still exists, so this shows that the hash has to match and not just the number.
  json other = {{"seq", 1}, {"hash", std::string(64, 'a')}};
  EXPECT_EQ(verify_with(other)["earlier_head"]["on_chain"], false);

  // Refused as bad input: a seq that is no number, a seq of 0 with a malformed hash, either
  // parameter without the other, and a hash in capital letters.
  for (const char* bad : {"?head_seq=abc&head_hash=" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "?head_seq=0&head_hash=x",
                          "?head_seq=1", "?head_hash=aaaa", "?head_seq=1&head_hash=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
    EXPECT_EQ(get(std::string("/api/v1/admin/audit/verify") + bad, admin)->status, 422) << bad;
}

TEST_F(AuditTest, ExportHasOneEntryPerLineWithinTheDates) {
  std::string admin = login("admin");
  login("analyst");
  auto r = get("/api/v1/admin/audit/export", admin);
  ASSERT_EQ(r->status, 200);
  std::istringstream lines(r->body);
  std::string line, prev_hash;
  int count = 0;
  while (std::getline(lines, line)) {
    json e = json::parse(line);
    EXPECT_EQ(e["prev_hash"], prev_hash);  // oldest first, each naming the one before
    // What the next line has to name as its predecessor; a line left out or out of order breaks
    // the comparison.
    prev_hash = e["hash"];
    ++count;
  }
  // The total is read after the export, so both numbers include the entry the export wrote about
  // itself. Their equality also shows that the export is not cut into pages.
  EXPECT_EQ(count, body(get("/api/v1/admin/audit", admin))["total"]);
  EXPECT_TRUE(get("/api/v1/admin/audit/export?to=2000-01-01", admin)->body.empty());
}

// Sets up old data of two people, one of them under legal hold, and checks a dry run, the real
// run, what each person has left, and that the chain still holds afterwards.
TEST_F(AuditTest, RetentionDeletesOldDataPseudonymisesAndSparesLegalHold) {
  std::string admin = login("admin");
  std::string analyst = login("analyst");
  std::string analyst_id = body(get("/api/v1/auth/me", analyst))["id"];
  std::string admin_id = body(get("/api/v1/auth/me", admin))["id"];
  // This conversation and the administrator's will be equally old, so the legal hold is what
  // decides between them.
  auto old_conv = body(post("/api/v1/conversations", json::object(), analyst))["id"].get<std::string>();
  auto admin_conv = body(post("/api/v1/conversations", json::object(), admin))["id"].get<std::string>();
  // The wording is unusual on purpose: the export is searched for it after the run.
  chat({{"conversation_id", old_conv}, {"content", "secret plans"}}, analyst);
  // The admin is under legal hold: nothing of theirs may go, whatever its age.
  services().db.exec("UPDATE users SET legal_hold = 1 WHERE id = ?", {admin_id});
  advance(std::chrono::hours(24 * 40));
  // Sessions of 40 days ago have expired: both sign in again (the analyst's new sign-in is recent).
  admin = login("admin");
  analyst = login("analyst");
  // Made after the clock was moved, so it is well inside the 30 days and has to survive.
  std::string fresh = body(post("/api/v1/conversations", json::object(), analyst))["id"];

  // What was made before the jump is now 40 days old and past both 30-day limits; the new sign-ins
  // and the fresh conversation are not.
  ASSERT_EQ(put("/api/v1/admin/retention/policies",
                {{"items", {{{"department_id", nullptr}, {"conversations_days", 30}, {"attachments_days", 0},
                             {"audit_pseudonymize_days", 30}}}}}, admin)->status, 200);
  // A dry run says what the run will do and does none of it.
  auto dry = post("/api/v1/admin/retention/run?dry_run=true", json::object(), admin);
  // A dry run answers 200, while the real one answers 201.
  ASSERT_EQ(dry->status, 200) << dry->body;
  EXPECT_EQ(get("/api/v1/conversations/" + old_conv, analyst)->status, 200);
  // The dry run leaves no record of itself in the list of runs.
  EXPECT_TRUE(body(get("/api/v1/admin/retention/runs?limit=20", admin))["items"].empty());

  auto run = post("/api/v1/admin/retention/run", json::object(), admin);
  ASSERT_EQ(run->status, 201) << run->body;
  json r = body(run);
  // The forecast has to match the run number for number. Entries written between the two are
  // recent and do not change what is due.
  for (const char* count : {"conversations_deleted", "attachments_deleted", "audit_pseudonymized"})
    EXPECT_EQ(body(dry)[count], r[count]) << count;
  EXPECT_EQ(r["status"], "ok");
  EXPECT_GE(r["conversations_deleted"], 1);  // the analyst's, and the demo's own of people not on hold
  EXPECT_GE(r["audit_pseudonymized"], 2);  // at least the analyst's sign-in and prompt

  EXPECT_EQ(get("/api/v1/conversations/" + old_conv, analyst)->status, 404);
  EXPECT_EQ(get("/api/v1/conversations/" + fresh, analyst)->status, 200);
  EXPECT_EQ(get("/api/v1/conversations/" + admin_conv, admin)->status, 200);
  // The analyst's old entries no longer name them nor carry the prompt; the recent sign-in and the admin's
  // entries are intact.
  json analyst_entries = body(get("/api/v1/admin/audit?user_id=" + analyst_id, admin));
  // The filter goes by user id, which pseudonymised entries no longer hold, so of the analyst's
  // entries just the sign-in after the jump is found.
  ASSERT_EQ(analyst_entries["total"], 1);
  EXPECT_EQ(analyst_entries["items"][0]["kind"], "login");
  EXPECT_GE(body(get("/api/v1/admin/audit?user_id=" + admin_id, admin))["total"], 1);
  // Searches the raw text of the export, so the prompt would be noticed in whichever field it had
  // been left.
  EXPECT_EQ(get("/api/v1/admin/audit/export", admin)->body.find("secret plans"), std::string::npos);
  // The chain still verifies, and tampering with a pseudonymised entry is still found.
  json v = verify(admin);
  EXPECT_TRUE(v["ok"]) << v.dump();
  auto pseudo = *services().db.one("SELECT id FROM audit_log WHERE pseudonymized <> 0 ORDER BY seq LIMIT 1");
  // This edit is not undone, so nothing after it can count on an intact chain.
  services().db.exec("UPDATE audit_log SET summary = 'edited' WHERE id = ?", {pseudo["id"]});
  EXPECT_EQ(verify(admin)["first_bad_id"], pseudo["id"]);

  json runs = body(get("/api/v1/admin/retention/runs?limit=20", admin));
  // One record, though two runs were asked for, and it equals the answer the real run gave.
  ASSERT_EQ(runs["items"].size(), 1u);
  EXPECT_EQ(runs["items"][0], r);
}

TEST_F(AuditTest, PoliciesAreCheckedAndSavedAsAWhole) {
  std::string admin = login("admin");
  auto dept = services().db.one("SELECT id FROM departments LIMIT 1");
  ASSERT_TRUE(dept);
  // The department's policy is put before the general one, so that the order of the saved list can
  // be checked by index.
  json good = {{"items", {{{"department_id", (*dept)["id"]}, {"conversations_days", 7}},
                          {{"department_id", nullptr}, {"conversations_days", 90}, {"attachments_days", 30}}}}};
  auto saved = put("/api/v1/admin/retention/policies", good, admin);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(body(saved)["items"][0]["department_id"], (*dept)["id"]);  // kept in the given order
  EXPECT_EQ(body(saved)["items"][1]["attachments_days"], 30);
  // Refused are an unknown department, the same target listed twice, a negative number of days,
  // and a list that is no list.
  for (const json& bad : {json{{"items", {{{"department_id", "nope"}}}}},
                          json{{"items", {{{"department_id", nullptr}}, {{"department_id", nullptr}}}}},
                          json{{"items", {{{"department_id", nullptr}, {"conversations_days", -1}}}}},
                          json{{"items", "all"}}}) {
    EXPECT_EQ(put("/api/v1/admin/retention/policies", bad, admin)->status, 422) << bad.dump();
  }
  // The two policies saved first are still there, so the refused lists replaced nothing, not even
  // in part.
  EXPECT_EQ(body(get("/api/v1/admin/retention/policies", admin))["items"].size(), 2u);

  // A department's policy goes with the department, so the list read back saves again as it stands.
  ASSERT_EQ(del("/api/v1/admin/departments/" + (*dept)["id"].get<std::string>(), admin)->status, 204);
  json left = body(get("/api/v1/admin/retention/policies", admin));
  ASSERT_EQ(left["items"].size(), 1u);
  EXPECT_EQ(left["items"][0]["department_id"], nullptr);
  // Had the deleted department's policy stayed in the list, saving it would fail like the unknown
  // department above.
  EXPECT_EQ(put("/api/v1/admin/retention/policies", left, admin)->status, 200);
}

// Checks the formatting and address parsing functions directly; nothing is sent here.
TEST_F(AuditTest, SyslogMessagesFollowRfc5424AndCef) {
  // The values contain what each format has to escape: a quote and a closing bracket in the name
  // for RFC 5424 structured data, a pipe in the summary for the CEF header.
  json entry = {{"id", "au-1"}, {"seq", 7}, {"ts", "2026-12-14T10:00:00.000Z"}, {"user", {{"username", "ana\"]"}}},
                {"kind", "login_failed"}, {"summary", "Sign-in | refused"}, {"details", {{"a", 1}}}, {"hash", "abc"}};
  std::string m = audit::syslog_message(entry, "rfc5424", "host1");
  // <13*8+4>1 TIMESTAMP HOSTNAME APP PROCID MSGID [SD] MSG
  EXPECT_EQ(m.rfind("<108>1 2026-12-14T10:00:00.000Z host1 vesk ", 0), 0u) << m;
  // The JSON message is UTF-8 text, so it starts with the byte order mark (RFC 5424 section 6.4).
  EXPECT_NE(m.find(" login_failed [vesk@32473 id=\"au-1\" seq=\"7\" hash=\"abc\" user=\"ana\\\"\\]\"] \xEF\xBB\xBF{"), std::string::npos) << m;
  // The pipe is escaped because it separates CEF header fields; the quote and bracket in suser
  // stay as they are, since they mean nothing special in the extension part.
  std::string cef = audit::syslog_message(entry, "cef", "host1");
  EXPECT_NE(cef.find("- CEF:0|Vesk|Vesk|1|login_failed|Sign-in \\| refused|5|"), std::string::npos) << cef;
  EXPECT_NE(cef.find("suser=ana\"]"), std::string::npos) << cef;

  // Refused are other schemes, a missing port, ports 0 and 99999 (the highest is 65535), and a
  // space in the host.
  for (const char* bad : {"http://x:1", "tcp://host", "udp://host:99999", "tcp://a b:1", "file:///etc/passwd", "tls://h:0"})
    EXPECT_FALSE(audit::parse_syslog_url(bad)) << bad;
  auto t = audit::parse_syslog_url("tcp://[::1]:514");
  ASSERT_TRUE(t);
  // The brackets around an IPv6 address belong to the URL and are not part of the host to connect
  // to.
  EXPECT_EQ(t->host, "::1");

  // Besides other schemes, port 0 and a missing host, an address carrying a user name and password
  // is refused.
  for (const char* bad : {"ftp://h/x", "tcp://h:1", "http://user:pw@h/x", "https://h:0", "https://", "https://h x"})
    EXPECT_FALSE(audit::parse_hec_url(bad)) << bad;
  struct Good {
    const char* url;
    bool tls;
    const char* authority;
    const char* target;
  } good[] = {{"https://[::1]:8088", true, "[::1]:8088", "/services/collector/event"},
              {"HTTP://splunk.example/", false, "splunk.example", "/services/collector/event"},
              {"https://splunk.example:443/services/collector?channel=1", true, "splunk.example", "/services/collector?channel=1"}};
  // An address without a path, or with just "/", gets the default target, while a given path keeps
  // its query. The authority keeps IPv6 brackets and drops 443 for https, and the scheme may be in
  // capitals.
  for (const auto& g : good) {
    auto a = audit::parse_hec_url(g.url);
    ASSERT_TRUE(a) << g.url;
    EXPECT_EQ(a->tls, g.tls) << g.url;
    EXPECT_EQ(a->authority(), g.authority) << g.url;
    EXPECT_EQ(a->target, g.target) << g.url;
  }
}

TEST_F(AuditTest, EntriesReachSyslogOverUdpAndTcpAndHec) {
  std::string admin = login("admin");
  Collector udp(true), tcp(false);
  // Guards hec_posts, which the HTTP server's threads fill while the test reads it.
  std::mutex hec_mutex;
  std::vector<std::pair<std::string, std::string>> hec_posts;
  httplib::Server hec;
  hec.Post("/services/collector/event", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(hec_mutex);
    hec_posts.emplace_back(req.get_header_value("Authorization"), req.body);
    res.set_content("{\"text\":\"Success\",\"code\":0}", "application/json");
  });
  // Bound before the thread starts, so the port is known when the settings are written.
  int hec_port = hec.bind_to_any_port("127.0.0.1");
  std::thread hec_thread([&] { hec.listen_after_bind(); });

  // The second pass changes the syslog address from UDP to TCP and leaves the event collector as
  // it was.
  for (const auto& [url, collector] : {std::pair{"udp://127.0.0.1:" + std::to_string(udp.port()), &udp},
                                       std::pair{"tcp://127.0.0.1:" + std::to_string(tcp.port()), &tcp}}) {
    ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_url", url}, {"audit_hec_url", "http://127.0.0.1:" + std::to_string(hec_port)},
                                               {"audit_hec_token", "tok-1"}}, admin)->status, 200);
    login("analyst");  // a sign-in written after the collector was set
    EXPECT_TRUE(eventually([&] {
      // Both parts have to be in the same message. The space before "login" and the bracket after
      // it keep login_failed from matching.
      for (const auto& m : collector->messages())
        if (m.find(" login [vesk@32473") != std::string::npos && m.find("user=\"analyst\"") != std::string::npos) return true;
      return false;
    })) << url;
  }
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(hec_mutex);
    for (const auto& [authz, b] : hec_posts)
      if (authz == "Splunk tok-1" && b.find("\"sourcetype\":\"vesk:audit\"") != std::string::npos &&
          b.find("\"kind\":\"login\"") != std::string::npos)
        return true;
    return false;
  }));
  json test = body(post("/api/v1/admin/audit/sinks/test", json::object(), admin));
  // One result for syslog, whose address is now the TCP one, and one for the event collector.
  ASSERT_EQ(test["results"].size(), 2u);
  for (const auto& r : test["results"]) EXPECT_TRUE(r["ok"]) << r.dump();
  // stop() makes the listening call return, so the join can finish; destroying a thread that was
  // not joined would end the whole test program.
  hec.stop();
  hec_thread.join();
}

TEST_F(AuditTest, TlsCollectorsMustPresentATrustedCertificate) {
  TlsCollector collector;
  // Connects by name, and "localhost" is one of the names the certificate was made for.
  auto target = audit::parse_syslog_url("tls://localhost:" + std::to_string(collector.port()));
  ASSERT_TRUE(target);
  // A private authority: refused against the system's trust store, accepted with it as the CA.
  std::string refused = audit::send_syslog(*target, {"<110>1 - - vesk - - - untrusted"}, 5000);
  // send_syslog() returns the reason for a failure as text, and an empty string when it succeeded.
  EXPECT_NE(refused.find("not trusted"), std::string::npos) << refused;
  EXPECT_EQ(audit::send_syslog(*target, {"<110>1 - - vesk - - - hello"}, 5000, collector.ca_pem()), "");
  // The collector publishes the bytes once the connection has ended, which may be after
  // send_syslog() has returned.
  EXPECT_TRUE(eventually([&] { return collector.received().find("hello") != std::string::npos; }));
  // Connections are served one by one in the order they came, so the refused one was over before
  // "hello" could appear.
  EXPECT_EQ(collector.received().find("untrusted"), std::string::npos);
  // The message "<110>1 - - vesk - - - hello" is 27 characters long, which is the count in front
  // of it.
  EXPECT_EQ(collector.received().rfind("27 <110>1", 0), 0u) << collector.received();  // octet-counted frame
}

TEST_F(AuditTest, HttpsEventCollectorsGetTheTokenOnlyOverATrustedConnection) {
  std::string admin = login("admin");
  TestCertificates certs;
  httplib::SSLServer hec(certs.cert_file.c_str(), certs.key_file.c_str());
  ASSERT_TRUE(hec.is_valid());
  std::mutex mutex;
  std::vector<std::string> authorizations, bodies;
  hec.Post("/services/collector/event", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    authorizations.push_back(req.get_header_value("Authorization"));
    bodies.push_back(req.body);
    res.set_content("{\"text\":\"Success\",\"code\":0}", "application/json");
  });
  int port = hec.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { hec.listen_after_bind(); });
  // The event collector is the one sink set up in this test, so it is the first in the list.
  auto status = [&] { return body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0]; };

  // The collector's authority is not in the system's trust store: nothing is sent, the entries wait.
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_hec_url", "https://localhost:" + std::to_string(port)},
                                             {"audit_hec_token", "tok-tls"}}, admin)->status, 200);
  login("analyst");
  json refused;
  ASSERT_TRUE(eventually([&] {
    refused = status();
    return refused["last_error"].is_string();
  }));
  EXPECT_NE(refused["last_error"].get<std::string>().find("not trusted"), std::string::npos) << refused.dump();
  // At least the settings change and the analyst's sign-in are waiting.
  EXPECT_GE(refused["pending"], 2);

  // With the authority as the collector CA, what waited goes out, the token with it.
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_ca", certs.ca_pem}}, admin)->status, 200);
  ASSERT_TRUE(eventually([&] { return status()["pending"] == 0; })) << status().dump();
  {
    // The braces release this lock before the sink test below: that test sends a new event, and
    // the handler receiving it needs the same mutex.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(authorizations.empty());
    for (const auto& a : authorizations) EXPECT_EQ(a, "Splunk tok-tls");
    std::string all;
    // Entries may be spread over several requests, so the bodies are joined before searching.
    for (const auto& b : bodies) all += b;
    EXPECT_NE(all.find("\"username\":\"analyst\""), std::string::npos) << all;
  }
  json test = body(post("/api/v1/admin/audit/sinks/test", json::object(), admin));
  EXPECT_TRUE(test["results"][0]["ok"]) << test.dump();
  hec.stop();
  thread.join();
}

TEST_F(AuditTest, AnEntryNoDatagramCanCarryIsDroppedAndTheRestArrive) {
  std::string admin = login("admin");
  Collector udp(true);
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_url", "udp://127.0.0.1:" + std::to_string(udp.port())}}, admin)->status, 200);
  // 70,000 bytes of content cannot fit into one IPv4 datagram, whose payload ends at 65,507 bytes.
  audit::record(services(), audit::Actor::system(), "admin_action", "Oversized", {{"blob", std::string(70000, 'x')}});
  // Written after the oversized entry, so its arrival shows that the queue moved on past it.
  login("analyst");
  json st;
  ASSERT_TRUE(eventually([&] {
    st = body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0];
    return st["pending"] == 0;
  })) << st.dump();
  EXPECT_EQ(st["dropped"], 1);
  // The drop is counted but does not remain as an error once later entries have gone out.
  EXPECT_TRUE(st["last_error"].is_null());
  EXPECT_TRUE(eventually([&] {
    for (const auto& m : udp.messages())
      if (m.find("user=\"analyst\"") != std::string::npos) return true;
    return false;
  }));
}

TEST_F(AuditTest, ASinkSwitchedOnStartsWithTheChangeThatSwitchedItOn) {
  std::string admin = login("admin");
  Collector tcp(false);
  const std::string url = "tcp://127.0.0.1:" + std::to_string(tcp.port());
  // Counts the received messages that contain the given text; each comparison adds 0 or 1.
  auto count = [&](const std::string& part) {
    int n = 0;
    for (const auto& m : tcp.messages()) n += m.find(part) != std::string::npos;
    return n;
  };
  login("analyst");  // before the sink was switched on
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_url", url}}, admin)->status, 200);
    // Waits for one such message in round 1 and for two in round 2, one for each time the sink was
    // switched on. Waiting also makes sure it has arrived before the sink is switched off again.
    ASSERT_TRUE(eventually([&] { return count("PATCH /admin/settings") == round; })) << round;
    ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_url", ""}}, admin)->status, 200);
    login("analyst");  // while it is off
  }
  json st = body(get("/api/v1/admin/audit/sinks/status", admin));
  EXPECT_TRUE(st["sinks"].empty());  // an emptied address switches the sink off
  // Three sign-ins took place, one before the sink was first on and one after each switching off,
  // and none of them was sent later.
  EXPECT_EQ(count("user=\"analyst\""), 0);
}

TEST_F(AuditTest, ACollectorThatIsDownLosesNothing) {
  std::string admin = login("admin");
  // Reserve a port, then close it: the collector is down while entries are written.
  int port;
  { Collector probe(false); port = probe.port(); }
  // This change is itself an entry and the first that has to wait for the collector.
  ASSERT_EQ(patch("/api/v1/admin/settings", {{"audit_syslog_url", "tcp://127.0.0.1:" + std::to_string(port)}}, admin)->status, 200);
  for (int i = 0; i < 3; ++i) login("analyst");
  // Failed attempts give nothing up: the entries are pending, however often they are tried.
  json down;
  // Four are pending: the settings change and the three sign-ins. Waiting for the error as well
  // makes sure that a delivery has really been tried.
  ASSERT_TRUE(eventually([&] {
    down = body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0];
    return !down["last_error"].is_null() && down["pending"].get<int64_t>() >= 4;
  }));
  EXPECT_EQ(down["name"], "syslog");
  EXPECT_EQ(down["delivered"], 0);
  EXPECT_EQ(down["dropped"], 0);
  json test = body(post("/api/v1/admin/audit/sinks/test", json::object(), admin));
  EXPECT_FALSE(test["results"][0]["ok"]);

  // Comes up on the port the settings already name, so no new settings entry is needed to reach
  // it.
  Collector up(false, port);
  login("analyst");  // a new entry wakes the delivery
  ASSERT_TRUE(eventually([&] {
    json st = body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0];
    // The error has to clear too, not just the queue.
    return st["pending"] == 0 && st["last_error"].is_null();
  }));
  // Every entry written while it was down arrives (the collector reads on its own thread), in order.
  auto logins = [&] {
    int n = 0;
    for (const auto& m : up.messages()) n += m.find(" login [") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(eventually([&] { return logins() >= 4; }));
  // Waiting for at least four and then asking for exactly four also catches a sign-in delivered
  // twice.
  EXPECT_EQ(logins(), 4);
  json up_status = body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0];
  EXPECT_EQ(up_status["dropped"], 0);
  EXPECT_GE(up_status["delivered"], 5);  // the four sign-ins and the settings change
  int64_t last_seq = 0;
  for (const auto& m : up.messages()) {
    // The text searched for is 5 characters long, so the number starts 5 after the match; stoll()
    // stops at the closing quote, and seq="12" gives 12.
    int64_t seq = std::stoll(m.substr(m.find("seq=\"") + 5));
    // Strictly greater, so a repeated entry fails as well as one out of order.
    EXPECT_GT(seq, last_seq);
    last_seq = seq;
  }
}

}  // namespace
}  // namespace vesk::test
