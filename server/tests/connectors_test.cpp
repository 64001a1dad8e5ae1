// Connectors crawl a share into a knowledge base. Most tests crawl a local folder through the same crawler
// (the server's folder root stands in for a file share); the SMB client is checked against a real Samba
// server on loopback and against a port where nothing answers.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "connectors/connectors.h"
#include "connectors/source.h"
#include "harness.h"
#include "ingest/space.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run's counts as the server reports them.
json stats(int added, int updated, int deleted, int skipped, int failed = 0) {
  return {{"added", added}, {"updated", updated}, {"deleted", deleted}, {"skipped", skipped}, {"failed", failed}};
}

TEST(ConnectorGlobs, MatchLikeFilePatterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"**/*.pdf", "a.pdf", true},            // "**/" spans no folder too
      {"**/*.pdf", "x/y/A.PDF", true},        // any depth, case ignored
      {"*.pdf", "deep/in/b.pdf", true},       // a bare name pattern looks at the file name alone
      {"reports/*.pdf", "reports/q1.pdf", true},
      {"reports/*.pdf", "reports/2026/q1.pdf", false},  // "*" stays in one folder
      {"reports/**", "reports/2026/q1.pdf", true},
      {"drafts/**/*.docx", "drafts/x.docx", true},
      {"?.txt", "ab.txt", false},
      {"~$*", "team/~$memo.docx", true},
      {"", "a.txt", false},
  };
  // The streamed pattern and path name the failing row, since every row shares this one assertion.
  for (const auto& c : cases) EXPECT_EQ(connectors::glob_match(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
  EXPECT_TRUE(connectors::picked({}, {}, "any/file.bin"));
  EXPECT_FALSE(connectors::picked({"**/*.pdf"}, {}, "a.txt"));
  EXPECT_FALSE(connectors::picked({"**/*.pdf"}, {"archive/**"}, "archive/old.pdf"));
}

class ConnectorTest : public ServerTest {
 protected:
  void configure(Config& cfg) override {
    // Samba's sockets live below this folder and a socket's path has at most 107 bytes: test names stay short.
    root_ = fs::temp_directory_path() / ("vesk-connectors-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "share" / "docs");
    cfg.connector_folder_root = root_.string();
    cfg.connector_check_seconds = 0;
  }
  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
    services().db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-c', 'Share base', '[]', '')");
  }
  void TearDown() override {
    ServerTest::TearDown();
    fs::remove_all(root_);
  }
  void write(const std::string& rel, const std::string& content) {
    fs::path p = root_ / "share" / "docs" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  json create(json fields) {
    json b = {{"kind", "smb"}, {"name", "Docs"}, {"kb_id", "kb-c"}, {"host", "local"}, {"share", "share"}, {"path", "/docs/"},
              {"domain", ""}, {"username", ""}, {"schedule_minutes", 0}, {"include_globs", json::array()},
              {"exclude_globs", json::array()}, {"max_file_mb", 50}, {"delete_missing", false}, {"enabled", true}};
    b.update(fields);
    auto r = post("/api/v1/admin/connectors", b, admin_);
    EXPECT_EQ(r->status, 201) << r->body;
    return body(r);
  }
  // Starts a sync and waits for its run to end; the finished run.
  json sync(const std::string& id) {
    auto r = post("/api/v1/admin/connectors/" + id + "/sync", json::object(), admin_);
    EXPECT_EQ(r->status, 202) << r->body;
    return finished_run(id);
  }
  json finished_run(const std::string& id) {
    json run;
    for (int i = 0; i < 6000; ++i) {
      run = body(get("/api/v1/admin/connectors/" + id + "/runs", admin_))["items"][0];
      if (run["status"] != "running") return run;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the sync never ended";
    return run;
  }
  // Starts a sync that stops once it has listed the share, and returns when it is certainly there: the
  // test may change the share between the listing and the reads, then let it go on with finished_run().
  void sync_held_after_listing(const std::string& id) {
    Fault gate;
    gate.path = "/__no-request-has-this-path__";
    gate.hold = connectors::kListedGate;
    services().faults.arm(gate);
    ASSERT_EQ(post("/api/v1/admin/connectors/" + id + "/sync", json::object(), admin_)->status, 202);
    for (int i = 0; i < 6000 && services().faults.waiting(connectors::kListedGate) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(services().faults.waiting(connectors::kListedGate), 1);
  }
  json release_held_sync(const std::string& id) {
    services().faults.release(connectors::kListedGate);
    return finished_run(id);
  }
  std::set<std::string> folder_paths_of_base() {
    std::set<std::string> out;
    FolderPaths folders(services(), FileSpace::knowledge_base("kb-c"));
    for (const auto& f : services().db.query("SELECT id FROM kb_folders WHERE kb_id = 'kb-c'")) out.insert(folders.folder_path(f["id"]));
    return out;
  }
  std::set<std::string> paths() {
    std::set<std::string> out;
    for (const auto& r : services().db.query("SELECT path FROM stored_files WHERE kb_id = 'kb-c'")) out.insert(r["path"].get<std::string>());
    return out;
  }
  fs::path root_;
  std::string admin_;
};

TEST_F(ConnectorTest, CrawlPicksFilesAndDetectsChanges) {
  write("policy.txt", "Collateral is valued quarterly.");
  write("2026/q1.md", "# Q1\nOverdrafts are reviewed.");
  write("2026/big.txt", std::string(2 * 1024 * 1024, 'x'));  // over the 1 MB limit below
  write("scratch/notes.txt", "excluded");
  write("image.bin", "not picked");
  json c = create({{"include_globs", {"**/*.txt", "**/*.md"}}, {"exclude_globs", {"scratch/**"}}, {"max_file_mb", 1}});
  EXPECT_FALSE(c["password_set"]);
  EXPECT_TRUE(c["last_status"].is_null());

  json first = sync(c["id"]);
  EXPECT_EQ(first["status"], "ok") << first.dump();
  EXPECT_EQ(first["stats"], stats(2, 0, 0, 1));
  EXPECT_EQ(paths(), (std::set<std::string>{"policy.txt", "2026/q1.md"}));

  // Nothing changed: everything is skipped. Then one file changes and one appears.
  EXPECT_EQ(sync(c["id"])["stats"], stats(0, 0, 0, 3));
  write("policy.txt", "Collateral is valued monthly now.");
  fs::last_write_time(root_ / "share/docs/policy.txt", fs::file_time_type::clock::now() + 10s);
  write("2026/q2.md", "# Q2");
  EXPECT_EQ(sync(c["id"])["stats"], stats(1, 1, 0, 2));
  auto doc = services().db.one("SELECT CAST(b.data AS TEXT) AS t FROM stored_files f JOIN file_bytes b ON b.file_id = f.id WHERE f.kb_id = 'kb-c' AND f.path = 'policy.txt'");
  EXPECT_EQ((*doc)["t"], "Collateral is valued monthly now.");

  json listed = body(get("/api/v1/admin/connectors", admin_))["items"][0];
  EXPECT_EQ(listed["last_status"], "ok");
  EXPECT_FALSE(listed["last_run_at"].is_null());
  EXPECT_EQ(body(get("/api/v1/admin/connectors/" + c["id"].get<std::string>() + "/runs", admin_))["items"].size(), 3u);
}

TEST_F(ConnectorTest, DeleteMissingRemovesDocumentsOnlyWhenAsked) {
  write("a.txt", "alpha");
  write("b.txt", "beta");
  json keep = create({{"name", "Keep"}});
  sync(keep["id"]);
  fs::remove(root_ / "share/docs/b.txt");
  EXPECT_EQ(sync(keep["id"])["stats"]["deleted"], 0);
  EXPECT_EQ(paths().count("b.txt"), 1u);

  ASSERT_EQ(patch("/api/v1/admin/connectors/" + keep["id"].get<std::string>(), {{"delete_missing", true}}, admin_)->status, 200);
  EXPECT_EQ(sync(keep["id"])["stats"], stats(0, 0, 1, 1));
  EXPECT_EQ(paths(), (std::set<std::string>{"a.txt"}));
}

TEST_F(ConnectorTest, FoldersLeftEmptyOnTheShareGoWithTheirDocuments) {
  write("2025/q4.txt", "fourth quarter");
  write("2025/deep/notes.txt", "deep notes");
  write("keep/a.txt", "alpha");
  json c = create({{"delete_missing", true}});
  std::string id = c["id"];
  ASSERT_EQ(sync(id)["stats"], stats(3, 0, 0, 0));
  ASSERT_EQ(post("/api/v1/admin/kb/kb-c/folders", {{"name", "Manual"}, {"parent_id", nullptr}}, admin_)->status, 201);

  // The folder is renamed on the share: its files arrive under the new name, the old folders go.
  fs::rename(root_ / "share/docs/2025", root_ / "share/docs/2025-archive");
  EXPECT_EQ(sync(id)["stats"], stats(2, 0, 2, 1));
  EXPECT_EQ(paths(), (std::set<std::string>{"2025-archive/q4.txt", "2025-archive/deep/notes.txt", "keep/a.txt"}));
  // An empty folder an administrator made is none of the crawl's business.
  EXPECT_EQ(folder_paths_of_base(), (std::set<std::string>{"2025-archive", "2025-archive/deep", "keep", "Manual"}));

  // Without delete_missing neither documents nor folders go.
  ASSERT_EQ(patch("/api/v1/admin/connectors/" + id, {{"delete_missing", false}}, admin_)->status, 200);
  fs::remove_all(root_ / "share/docs/keep");
  EXPECT_EQ(sync(id)["stats"], stats(0, 0, 0, 2));
  EXPECT_EQ(folder_paths_of_base().count("keep"), 1u);
}

TEST_F(ConnectorTest, AShareGoneDuringTheSyncFailsTheRunAndDeletesNothing) {
  std::vector<std::string> changing = {"a.txt", "sub/c.txt", "sub/d.txt", "e.txt", "f.txt", "g.txt", "h.txt"};
  for (const auto& rel : changing) write(rel, "first " + rel);
  write("b.txt", "beta");
  json c = create({{"delete_missing", true}});
  std::string id = c["id"];
  ASSERT_EQ(sync(id)["stats"], stats(8, 0, 0, 0));

  // Seven files change and one goes, so the next run would read seven and delete one...
  for (const auto& rel : changing) {
    write(rel, "second " + rel);
    fs::last_write_time(root_ / "share/docs" / rel, fs::file_time_type::clock::now() + 10s);
  }
  fs::remove(root_ / "share/docs/b.txt");
  // ...but the folder disappears once it has been listed. Five failed reads in a row end the reading.
  sync_held_after_listing(id);
  fs::remove_all(root_ / "share/docs");
  json run = release_held_sync(id);

  EXPECT_EQ(run["status"], "error");
  EXPECT_EQ(run["stats"], stats(0, 0, 0, 0, 5));
  std::string error = run["error"];
  EXPECT_NE(error.find("\\\\local\\share\\docs\\"), std::string::npos) << error;  // the configured folder
  EXPECT_EQ(paths().size(), 8u);
  EXPECT_EQ(paths().count("b.txt"), 1u);
  auto doc = services().db.one("SELECT CAST(b.data AS TEXT) AS t FROM stored_files f JOIN file_bytes b ON b.file_id = f.id WHERE f.kb_id = 'kb-c' AND f.path = 'a.txt'");
  EXPECT_EQ((*doc)["t"], "first a.txt");
  EXPECT_EQ(folder_paths_of_base(), (std::set<std::string>{"sub"}));
  json listed = body(get("/api/v1/admin/connectors", admin_))["items"][0];
  EXPECT_EQ(listed["last_status"], "error");
  EXPECT_EQ(listed["last_error"], error);
}

TEST_F(ConnectorTest, AKnowledgeBaseIsKeptWhileConnectorsFillIt) {
  json a = create({{"name", "Policies"}});
  json b = create({{"name", "Archive"}});
  auto refused = del("/api/v1/admin/kb/kb-c", admin_);
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(body(refused)["detail"].get<std::string>().find("Archive, Policies"), std::string::npos) << refused->body;
  EXPECT_TRUE(services().db.one("SELECT id FROM kbs WHERE id = 'kb-c'"));

  for (const json& c : {a, b}) ASSERT_EQ(del("/api/v1/admin/connectors/" + c["id"].get<std::string>(), admin_)->status, 204);
  EXPECT_EQ(del("/api/v1/admin/kb/kb-c", admin_)->status, 204);
}

TEST_F(ConnectorTest, OneSyncAtATimeAndNoneWhenDisabled) {
  write("a.txt", "alpha");
  json c = create(json::object());
  std::string id = c["id"];
  // Claims the connector directly without starting a crawl, so the 409 below does not hinge on
  // catching a real sync while it is still busy.
  ASSERT_TRUE(connectors::begin(services(), id));  // a crawl of it is going
  auto busy = post("/api/v1/admin/connectors/" + id + "/sync", json::object(), admin_);
  EXPECT_EQ(busy->status, 409);
  EXPECT_EQ(body(busy)["detail"], "A sync is already running for this connector");
  // Releases the claim. Without it the sync below would be answered with 409 as well.
  connectors::end(id);
  EXPECT_EQ(sync(id)["status"], "ok");

  ASSERT_EQ(patch("/api/v1/admin/connectors/" + id, {{"enabled", false}}, admin_)->status, 200);
  EXPECT_EQ(post("/api/v1/admin/connectors/" + id + "/sync", json::object(), admin_)->status, 422);
}

TEST_F(ConnectorTest, TestListsTheFolderOrSaysWhyNot) {
  write("a.txt", "alpha");
  write("sub/b.txt", "beta");
  json c = create(json::object());
  json ok = body(post("/api/v1/admin/connectors/" + c["id"].get<std::string>() + "/test", json::object(), admin_));
  EXPECT_TRUE(ok["ok"]);
  // Only the top level is listed, with a slash marking a folder, so sub/b.txt does not appear.
  EXPECT_EQ(ok["entries"], (json{"a.txt", "sub/"}));

  // Creating the connector succeeds although its folder does not exist. The problem only shows
  // when the connector is tested or synced.
  json missing = create({{"name", "Missing"}, {"path", "nope"}});
  json bad = body(post("/api/v1/admin/connectors/" + missing["id"].get<std::string>() + "/test", json::object(), admin_));
  EXPECT_FALSE(bad["ok"]);
  EXPECT_NE(bad["error"].get<std::string>().find("No such folder"), std::string::npos);
  // A crawl that cannot reach its source ends as an error run, shown on the connector.
  json run = sync(missing["id"]);
  EXPECT_EQ(run["status"], "error");
  EXPECT_FALSE(run["error"].is_null());
  // Two connectors exist by now, so the right one is found by id and not by position.
  for (const auto& item : body(get("/api/v1/admin/connectors", admin_))["items"])
    if (item["id"] == missing["id"]) EXPECT_EQ(item["last_error"], run["error"]);
}

TEST_F(ConnectorTest, FormIsCheckedAndThePasswordNeverLeaves) {
  for (const json& bad : {json{{"host", ""}}, json{{"host", "a/b"}}, json{{"share", "x/y"}}, json{{"path", "../etc"}},
                          json{{"kb_id", "no-such-kb"}}, json{{"schedule_minutes", -1}}, json{{"name", "  "}}}) {
    json b = {{"name", "N"}, {"kb_id", "kb-c"}, {"host", "files"}, {"share", "s"}};
    // Each case overrides a single field of the same body, so a wrong status points to that field.
    // The name of two spaces shows that blank counts as missing.
    b.update(bad);
    EXPECT_EQ(post("/api/v1/admin/connectors", b, admin_)->status, 422) << bad.dump();
  }
  json c = create({{"host", "files.example:4450"}, {"username", "svc"}, {"password", "hunter2"}});
  EXPECT_TRUE(c["password_set"]);
  std::string id = c["id"];
  // An update without a password keeps the stored one; the password appears in no answer.
  json updated = body(patch("/api/v1/admin/connectors/" + id, {{"name", "Renamed"}}, admin_));
  EXPECT_TRUE(updated["password_set"]);
  EXPECT_EQ(updated["host"], "files.example:4450");
  // Searches the raw response text, so the password would be found under any field name.
  EXPECT_EQ(get("/api/v1/admin/connectors", admin_)->body.find("hunter2"), std::string::npos);
  // Looks at the stored column itself to check that the password is not kept there in plain form.
  auto stored = services().db.one("SELECT password_sealed FROM connectors WHERE id = ?", {id});
  EXPECT_EQ((*stored)["password_sealed"].get<std::string>().find("hunter2"), std::string::npos);
  EXPECT_EQ(del("/api/v1/admin/connectors/" + id, admin_)->status, 204);
  // A second delete finds nothing and says so with 404 instead of repeating the 204.
  EXPECT_EQ(del("/api/v1/admin/connectors/" + id, admin_)->status, 404);
}

// A Samba server of its own on a loopback port: one share, "docs", readable by the Samba user "root" with
// the password "share-pass". Every file it needs lives in one scratch folder; nothing of the system's Samba
// set-up is read or changed.
class SambaShare {
 public:
  explicit SambaShare(const fs::path& dir) : dir_(dir), port_(free_loopback_port()) {
    for (const char* sub : {"share", "state", "cache", "lock", "pid", "private"}) fs::create_directories(dir_ / sub);
    std::ofstream(dir_ / "smb.conf") << "[global]\n"
        "server role = standalone server\nsmb ports = " << port_ << "\ninterfaces = lo\nbind interfaces only = yes\n"
        "lock directory = " << (dir_ / "lock").string() << "\nstate directory = " << (dir_ / "state").string() << "\n"
        "cache directory = " << (dir_ / "cache").string() << "\npid directory = " << (dir_ / "pid").string() << "\n"
        "private dir = " << (dir_ / "private").string() << "\nncalrpc dir = " << (dir_ / "lock/ncalrpc").string() << "\n"
        "passdb backend = tdbsam:" << (dir_ / "private/passdb.tdb").string() << "\nlog file = " << (dir_ / "smbd.log").string() << "\n"
        "load printers = no\nprinting = bsd\nprintcap name = /dev/null\ndisable spoolss = yes\n"
        "[docs]\npath = " << (dir_ / "share").string() << "\nread only = yes\nvalid users = root\n";
    std::string conf = (dir_ / "smb.conf").string();
    std::string cmd = "printf 'share-pass\\nshare-pass\\n' | smbpasswd -c '" + conf + "' -s -a root >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("smbpasswd failed");
    server_ = std::make_unique<ChildServer>(std::vector<std::string>{"/usr/sbin/smbd", "--foreground", "--no-process-group", "-s", conf}, port_);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path share() const { return dir_ / "share"; }
  // The file server goes away at once, with the connections it holds.
  void kill_now() { server_->kill_now(); }
  void write(const std::string& rel, const std::string& content) {
    fs::path p = dir_ / "share" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  fs::path dir_;
  int port_;
  std::unique_ptr<ChildServer> server_;
};

class SmbConnectorTest : public ConnectorTest {
 protected:
  void SetUp() override {
    // Must come first, since the Samba files go into root_, which the base fixture prepares and
    // later removes.
    ConnectorTest::SetUp();
    // smbd changes to the user of each session, which only the superuser may do.
    if (geteuid() != 0) GTEST_SKIP() << "a Samba server needs to run as root";
    samba_ = std::make_unique<SambaShare>(root_ / "samba");
  }
  void TearDown() override {
    // The server goes before the base fixture deletes root_, which holds its configuration, state
    // and share.
    samba_.reset();
    ConnectorTest::TearDown();
  }
  std::unique_ptr<SambaShare> samba_;
};

TEST_F(SmbConnectorTest, CrawlsARealSambaShareWithItsCredentials) {
  samba_->write("policies/policy.txt", "Collateral is valued quarterly.");
  samba_->write("policies/2026/q1.md", "# Q1\nOverdrafts are reviewed.");
  samba_->write("policies/image.bin", "not picked");
  samba_->write("elsewhere.txt", "outside the connector's folder");
  json c = create({{"host", samba_->host()}, {"share", "docs"}, {"path", "/policies/"}, {"username", "root"},
                   {"password", "share-pass"}, {"include_globs", {"**/*.txt", "**/*.md"}}});
  std::string id = c["id"];

  json ok = body(post("/api/v1/admin/connectors/" + id + "/test", json::object(), admin_));
  ASSERT_TRUE(ok["ok"]) << ok.dump();
  EXPECT_EQ(ok["entries"], (json{"2026/", "image.bin", "policy.txt"}));

  json run = sync(id);
  ASSERT_EQ(run["status"], "ok") << run.dump();
  EXPECT_EQ(run["stats"], stats(2, 0, 0, 0));
  EXPECT_EQ(paths(), (std::set<std::string>{"policy.txt", "2026/q1.md"}));
  auto doc = services().db.one("SELECT CAST(b.data AS TEXT) AS t FROM stored_files f JOIN file_bytes b ON b.file_id = f.id WHERE f.kb_id = 'kb-c' AND f.path = '2026/q1.md'");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ((*doc)["t"], "# Q1\nOverdrafts are reviewed.");
  EXPECT_EQ(sync(id)["stats"]["skipped"], 2);  // unchanged on the share: nothing read again

  // A wrong password is refused by the server, said so, and never repeated back.
  ASSERT_EQ(patch("/api/v1/admin/connectors/" + id, {{"password", "wrong-pass"}}, admin_)->status, 200);
  json refused = body(post("/api/v1/admin/connectors/" + id + "/test", json::object(), admin_));
  EXPECT_FALSE(refused["ok"]);
  EXPECT_EQ(refused.dump().find("wrong-pass"), std::string::npos);
  EXPECT_EQ(sync(id)["status"], "error");
}

TEST_F(SmbConnectorTest, StoppedServerFailsTheRunKeepsDocuments) {
  samba_->write("policies/a.txt", "alpha");
  samba_->write("policies/b.txt", "beta");
  samba_->write("policies/old/c.txt", "gamma");
  json c = create({{"host", samba_->host()}, {"share", "docs"}, {"path", "/policies/"}, {"username", "root"},
                   {"password", "share-pass"}, {"delete_missing", true}});
  std::string id = c["id"];
  ASSERT_EQ(sync(id)["stats"], stats(3, 0, 0, 0));

  // A folder renamed on the share: its document moves with it and the emptied folder goes.
  fs::rename(samba_->share() / "policies/old", samba_->share() / "policies/archive");
  json renamed = sync(id);
  ASSERT_EQ(renamed["status"], "ok") << renamed.dump();
  EXPECT_EQ(renamed["stats"], stats(1, 0, 1, 2));
  EXPECT_EQ(folder_paths_of_base(), (std::set<std::string>{"archive"}));

  // One file changes and one goes; the server stops after the listing, before the changed file is read.
  samba_->write("policies/a.txt", "alpha two");
  fs::last_write_time(samba_->share() / "policies/a.txt", fs::file_time_type::clock::now() + 10s);
  fs::remove(samba_->share() / "policies/b.txt");
  sync_held_after_listing(id);
  samba_->kill_now();
  json run = release_held_sync(id);

  EXPECT_EQ(run["status"], "error");
  EXPECT_EQ(run["stats"], stats(0, 0, 0, 1, 1));
  std::string error = run["error"];
  EXPECT_NE(error.find("\\\\" + samba_->host() + "\\docs\\policies\\a.txt"), std::string::npos) << error;
  EXPECT_EQ(paths(), (std::set<std::string>{"a.txt", "b.txt", "archive/c.txt"}));
  auto doc = services().db.one("SELECT CAST(b.data AS TEXT) AS t FROM stored_files f JOIN file_bytes b ON b.file_id = f.id WHERE f.kb_id = 'kb-c' AND f.path = 'a.txt'");
  EXPECT_EQ((*doc)["t"], "alpha");
  EXPECT_EQ(body(get("/api/v1/admin/connectors", admin_))["items"][0]["last_error"], error);

  // With the server gone from the start, the run fails on the folder itself.
  json gone = sync(id);
  EXPECT_EQ(gone["status"], "error");
  EXPECT_NE(gone["error"].get<std::string>().find("\\docs\\policies"), std::string::npos) << gone.dump();
  EXPECT_EQ(paths().size(), 3u);
}

TEST(SmbSource, AShareThatDoesNotAnswerIsAnErrorNotAHang) {
  // A loopback port with nothing listening: the SMB client must report, not crash or wait forever.
  ShareAddress where{"127.0.0.1:9", "docs", "", "", "user", "pw"};
  try {
    // Opening and listing share one try block, so the test accepts the error from either step. An
    // exception of another type would escape and fail the test.
    auto source = open_smb_source(where, 3000);
    source->first_entries(5);
    FAIL() << "listing a share nobody serves succeeded";
  } catch (const SourceError& e) {
    // The message has to name the host that could not be reached, but must not contain the
    // password.
    EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("pw"), std::string::npos);
  }
}

// A connection test beside a crawl, or two crawls: shares opened from several threads at once must
// each fail on their own (found by fuzzing: the SMB client's shared state was corrupted and the
// process ended).
TEST(SmbSource, SharesUsedFromSeveralThreadsAtOnce) {
  const std::string host = "127.0.0.1:" + std::to_string(free_loopback_port());
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        try {
          open_smb_source({host, "docs", "", "", "", ""}, 3000)->first_entries(5);
        } catch (const SourceError&) {
          ++refused;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused, 240);
}

}  // namespace
}  // namespace vesk::test
