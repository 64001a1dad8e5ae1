// How stored files and their passages are laid out for a large tree: bytes apart from the rows that listings
// walk, counts kept beside the rows, the ingestion queue and name look-ups served by indexes, a database of
// the older layout carried over whole, and searches that rank passages holding every word first.
#include <unistd.h>

#include <filesystem>
#include <set>

#include "auth/demo_settings.h"
#include "core/db.h"
#include "ingest/search.h"
#include "harness.h"

namespace vesk::test {
namespace {

class StoredLayoutTest : public FileDatabaseTest {
 protected:
  // Counts of every base as the base list gives them.
  std::map<std::string, std::pair<int64_t, int64_t>> counts() {
    std::map<std::string, std::pair<int64_t, int64_t>> out;
    json list = get("/api/v1/kb");
    for (const auto& kb : list["items"]) out[kb["id"]] = {kb["document_count"].get<int64_t>(), kb["chunk_count"].get<int64_t>()};
    return out;
  }
  std::vector<std::string> plan(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : app_->services().db.query("EXPLAIN QUERY PLAN " + sql)) out.push_back(row["detail"]);
    return out;
  }
  // Uploads text files into the policies base, each under its relative path ("A/B/name.txt").
  void upload(const std::vector<std::pair<std::string, std::string>>& files) {
    httplib::MultipartFormDataItems form;
    for (const auto& [path, text] : files) {
      form.push_back({"files[]", text, path.substr(path.find_last_of('/') + 1), "text/plain"});
      form.push_back({"paths[]", path, "", ""});
    }
    ASSERT_EQ(client_->Post("/api/v1/admin/kb/kb-policies/documents", headers_, form)->status, 200);
  }
};

TEST_F(StoredLayoutTest, ADatabaseOfTheOlderLayoutKeepsEveryFileAndCount) {
  start(true);  // seeds the demo
  auto before = counts();
  json folders_before = get("/api/v1/kb/kb-policies/folders");
  auto doc = app_->services().db.one(
      "SELECT f.id, b.data FROM stored_files f JOIN file_bytes b ON b.file_id = f.id WHERE f.source = 'documents' AND f.chunk_count > 0 "
      "ORDER BY f.rowid LIMIT 1");
  ASSERT_TRUE(doc);
  std::string id = (*doc)["id"], bytes = (*doc)["data"];
  stop();
  {
    // The older layout: bytes inline in the file rows, no kept counts of passages, of files per folder or of
    // documents per base.
    Db db(db_path());
    db.exec_script(
        "DROP TRIGGER stored_files_kb_added; DROP TRIGGER stored_files_kb_removed; DROP TRIGGER stored_files_kb_changed; "
        "ALTER TABLE kbs DROP COLUMN document_count; ALTER TABLE kbs DROP COLUMN chunk_count; "
        "ALTER TABLE kbs DROP COLUMN pending_count; DROP INDEX kb_folders_children; DROP INDEX project_folders_children; "
        "DROP INDEX kb_folders_listing; DROP INDEX project_folders_listing; "
        "CREATE INDEX kb_folders_name ON kb_folders(kb_id, parent_id, name COLLATE NOCASE); "
        "DROP INDEX stored_files_kb_counts; DROP INDEX stored_files_project_counts; DROP TRIGGER chunks_counted; "
        "DROP TRIGGER chunks_uncounted; ALTER TABLE stored_files DROP COLUMN chunk_count; "
        "DROP TRIGGER stored_files_filed; DROP TRIGGER stored_files_unfiled; DROP TRIGGER stored_files_refiled; "
        "ALTER TABLE kb_folders DROP COLUMN file_count; ALTER TABLE project_folders DROP COLUMN file_count; "
        "ALTER TABLE stored_files ADD COLUMN data BLOB NOT NULL DEFAULT x''; "
        "UPDATE stored_files SET data = (SELECT data FROM file_bytes WHERE file_id = stored_files.id); DROP TABLE file_bytes;");
  }
  start(true);
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(get("/api/v1/kb/kb-policies/folders"), folders_before);
  auto r = client_->Get("/api/v1/kb/documents/" + id + "/download", headers_);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->body, bytes);
  EXPECT_FALSE(app_->services().db.one("SELECT 1 AS x FROM pragma_table_info('stored_files') WHERE name = 'data'"));
  // The counts follow the passages from now on: a document deleted takes its passages out of them.
  ASSERT_EQ(client_->Delete("/api/v1/admin/kb/" + app_->services().db.one("SELECT kb_id FROM stored_files WHERE id = ?", {id})
                                                      ->at("kb_id").get<std::string>() + "/documents/" + id, headers_)->status,
            200);
  auto after = counts();
  int64_t docs_before = 0, docs_after = 0, chunks_before = 0, chunks_after = 0;
  for (const auto& [kb, c] : before) docs_before += c.first, chunks_before += c.second;
  for (const auto& [kb, c] : after) docs_after += c.first, chunks_after += c.second;
  EXPECT_EQ(docs_after, docs_before - 1);
  EXPECT_LT(chunks_after, chunks_before);
  EXPECT_EQ(chunks_after, (*app_->services().db.one("SELECT COUNT(*) AS n FROM chunks c JOIN stored_files f ON f.id = c.file_id "
                                                     "WHERE f.source = 'documents'"))["n"]);
}

// The queries that run per upload, per listing and per queued document must not read the whole table: each is
// served by an index, whatever the tree holds.
TEST_F(StoredLayoutTest, QueriesThatGrowWithTheTreeAreServedByIndexes) {
  start(true);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT id, filename, size_bytes FROM stored_files WHERE status = 'queued' AND source IN ('documents', 'project-files') "
       "ORDER BY rowid LIMIT 64", "USING INDEX stored_files_queue"},
      {"SELECT COUNT(*), SUM(status IN ('queued', 'parsing', 'embedding')), SUM(chunk_count) FROM stored_files "
       "WHERE kb_id = 'k' AND source = 'documents'", "USING COVERING INDEX stored_files_kb_counts"},
      {"SELECT id FROM stored_files WHERE source = 'documents' AND kb_id = 'k' AND folder_id IS 'f' AND filename = 'n' COLLATE NOCASE",
       "USING INDEX stored_files_kb_name"},
      {"SELECT id FROM stored_files WHERE source = 'project-files' AND project_id = 'p' AND folder_id IS NULL "
       "AND filename = 'n' COLLATE NOCASE", "USING INDEX stored_files_project_name"},
      {"SELECT folder_id, COUNT(*) FROM stored_files WHERE source = 'documents' AND kb_id = 'k' AND folder_id IS NOT NULL "
       "GROUP BY folder_id", "USING COVERING INDEX stored_files_kb_name"},
      {"SELECT id FROM kb_folders WHERE kb_id = 'k' AND parent_id IS 'p' AND name = 'n' COLLATE NOCASE",
       "USING COVERING INDEX kb_folders_children"},
      // The folder list reads the index alone, never a folder's row.
      {"SELECT id, parent_id, name, file_count FROM kb_folders WHERE kb_id = 'k' ORDER BY name, id",
       "USING COVERING INDEX kb_folders_listing"},
      // A search walks the matching passages from the index and joins each to its file, not every file of the base.
      {"SELECT chunks_fts.rowid FROM chunks_fts CROSS JOIN chunks c ON c.id = chunks_fts.rowid CROSS JOIN stored_files f "
       "ON f.id = c.file_id WHERE chunks_fts MATCH 'x' AND f.source = 'documents' AND f.kb_id IN ('k') "
       "ORDER BY chunks_fts.rowid DESC LIMIT 10", "SEARCH c USING INTEGER PRIMARY KEY"},
      {"SELECT id FROM project_folders WHERE project_id = 'p' AND parent_id IS NULL AND name = 'n' COLLATE NOCASE",
       "USING COVERING INDEX project_folders_children"},
  };
  for (const auto& [sql, expected] : cases) {
    auto steps = plan(sql);
    std::string joined;
    for (const auto& s : steps) joined += s + "; ";
    EXPECT_NE(joined.find(expected), std::string::npos) << sql << "\n  plans as: " << joined;
    EXPECT_EQ(joined.find("SCAN stored_files"), std::string::npos) << sql << "\n  plans as: " << joined;
  }
}

// Each folder keeps its own count of the files directly inside it; whatever happens to files and folders, the
// kept count is the count of the files there.
TEST_F(StoredLayoutTest, FolderCountsFollowEveryChangeOfTheirFiles) {
  start(true);
  auto& db = app_->services().db;
  auto folder = [&](const std::string& name) {
    return db.one("SELECT id FROM kb_folders WHERE kb_id = 'kb-policies' AND name = ?", {name})->at("id").get<std::string>();
  };
  auto mismatches = [&] {
    return db.query("SELECT d.id, d.file_count, (SELECT COUNT(*) FROM stored_files f WHERE f.source = 'documents' AND "
                    "f.folder_id = d.id) AS actual FROM kb_folders d WHERE d.file_count <> actual "
                    "UNION ALL SELECT d.id, d.file_count, (SELECT COUNT(*) FROM stored_files f WHERE f.source = 'project-files' "
                    "AND f.folder_id = d.id) AS actual FROM project_folders d WHERE d.file_count <> actual");
  };
  upload({{"A/one.txt", "one"}, {"A/two.txt", "two"}, {"A/B/three.txt", "three"}, {"C/four.txt", "four"}});
  EXPECT_EQ(mismatches(), std::vector<json>{});
  upload({{"A/one.txt", "one again"}});  // the same file uploaded again
  std::string a = folder("A"), b = folder("B"), c = folder("C");
  std::string two = db.one("SELECT id FROM stored_files WHERE filename = 'two.txt'")->at("id");
  std::string four = db.one("SELECT id FROM stored_files WHERE filename = 'four.txt'")->at("id");
  auto ok = [](const httplib::Result& r) { return r && r->status < 300; };
  EXPECT_TRUE(ok(client_->Post("/api/v1/admin/kb/kb-policies/move", headers_,
                               json{{"folder_ids", json::array()}, {"document_ids", {two}}, {"target_folder_id", c}}.dump(),
                               "application/json")));
  EXPECT_TRUE(ok(client_->Delete("/api/v1/admin/kb/kb-policies/documents/" + four, headers_)));
  EXPECT_TRUE(ok(client_->Delete("/api/v1/admin/kb/kb-policies/folders/" + b + "?mode=reparent", headers_)));
  EXPECT_EQ(mismatches(), std::vector<json>{});
  EXPECT_TRUE(ok(client_->Delete("/api/v1/admin/kb/kb-policies/folders/" + a + "?mode=cascade", headers_)));
  EXPECT_EQ(mismatches(), std::vector<json>{});
  json listed = get("/api/v1/kb/kb-policies/folders");
  for (const auto& f : listed["items"])
    if (f["id"] == c) EXPECT_EQ(f["document_count"], 1);
}

// Each base keeps its numbers of documents, passages and documents on their way; whatever happens to its
// documents, the kept numbers are what counting them gives.
TEST_F(StoredLayoutTest, BaseCountsFollowEveryChangeOfTheirDocuments) {
  start(true);
  auto& db = app_->services().db;
  auto mismatches = [&] {
    return db.query(
        "SELECT k.id, k.document_count, k.chunk_count, k.pending_count FROM kbs k WHERE "
        "k.document_count <> (SELECT COUNT(*) FROM stored_files f WHERE f.kb_id = k.id AND f.source = 'documents') OR "
        "k.chunk_count <> (SELECT COUNT(*) FROM chunks c JOIN stored_files f ON f.id = c.file_id WHERE f.kb_id = k.id "
        "AND f.source = 'documents') OR k.pending_count <> (SELECT COUNT(*) FROM stored_files f WHERE f.kb_id = k.id "
        "AND f.source = 'documents' AND f.status IN ('queued', 'parsing', 'embedding'))");
  };
  auto settled = [&] {
    for (int i = 0; i < 3000; ++i) {
      if ((*db.one("SELECT COUNT(*) AS n FROM stored_files WHERE status IN ('queued', 'parsing', 'embedding')"))["n"] == 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "ingestion did not settle";
  };
  std::string long_text;
  for (int i = 0; i < 400; ++i) long_text += "Collateral haircuts are reviewed every quarter by the risk board.\n";
  upload({{"A/long.txt", long_text}, {"A/short.txt", "short"}, {"blank.txt", "   \n  "}, {"other.txt", "other"}});
  EXPECT_EQ(mismatches(), std::vector<json>{});  // counted while queued
  settled();
  EXPECT_EQ(mismatches(), std::vector<json>{});
  auto listed = [&](const std::string& id) {
    json list = get("/api/v1/kb");
    for (const auto& kb : list["items"])
      if (kb["id"] == id) return kb;
    return json();
  };
  EXPECT_EQ(listed("kb-policies")["status"], "ready");
  EXPECT_GT(listed("kb-policies")["chunk_count"].get<int64_t>(), 3);
  upload({{"A/long.txt", "now short"}});  // uploaded again: its passages go, it waits again
  EXPECT_EQ(mismatches(), std::vector<json>{});
  settled();
  auto found = db.one("SELECT id FROM stored_files WHERE filename = 'short.txt'");
  ASSERT_TRUE(found);
  std::string shorter = found->at("id"), other = "kb-other";
  db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-other', 'Other', '[]', '')");
  // A document that changes base (no request does it; the counts must still hold) and one that changes source.
  db.exec("UPDATE stored_files SET kb_id = ?, folder_id = NULL WHERE id = ?", {other, shorter});
  db.exec("UPDATE stored_files SET source = 'attachments' WHERE filename = 'other.txt'");
  EXPECT_EQ(mismatches(), std::vector<json>{});
  ASSERT_EQ(client_->Delete("/api/v1/admin/kb/" + other + "/documents/" + shorter, headers_)->status, 200);
  auto a = db.one("SELECT id FROM kb_folders WHERE kb_id = 'kb-policies' AND name = 'A'");
  ASSERT_TRUE(a);
  ASSERT_EQ(client_->Delete("/api/v1/admin/kb/kb-policies/folders/" + a->at("id").get<std::string>() + "?mode=cascade",
                            headers_)->status, 200);
  EXPECT_EQ(mismatches(), std::vector<json>{});
}

class SearchOrderTest : public ServerTest {};

TEST_F(SearchOrderTest, PassagesHoldingEveryWordComeFirstAndSomeWordsFillTheRest) {
  std::string admin = login("admin");
  services().db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-s', 'Search base', '[]', '')");
  // "tariff" is in most passages of the index, so it weighs little; a short passage saying only "saffron"
  // again and again then outranks the one passage that holds both words when any word may match.
  httplib::MultipartFormDataItems form = {
      {"files[]", "Saffron. Saffron, saffron.", "saffron.txt", "text/plain"},
      {"files[]", "The saffron tariff changed in spring, as the board decided after a long review of the yearly figures.",
       "both.txt", "text/plain"}};
  ASSERT_EQ(client_->Post("/api/v1/admin/kb/kb-s/documents", auth(admin), form)->status, 200);
  for (int batch = 0; batch < 14; ++batch) {
    httplib::MultipartFormDataItems tariffs;
    for (int i = 0; i < 50; ++i) {
      std::string n = std::to_string(batch * 50 + i);
      tariffs.push_back({"files[]", "Every tariff is published quarterly, number " + n + ".", "tariff-" + n + ".txt", "text/plain"});
    }
    ASSERT_EQ(client_->Post("/api/v1/admin/kb/kb-s/documents", auth(admin), tariffs)->status, 200);
  }
  for (int i = 0; i < 3000; ++i) {
    auto busy = services().db.one("SELECT COUNT(*) AS n FROM stored_files WHERE kb_id = 'kb-s' AND status <> 'ready'");
    if ((*busy)["n"] == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    json hits = body(post("/api/v1/kb/kb-s/search", {{"query", query}, {"top_k", 8}}, admin));
    for (const auto& h : hits["items"]) out.push_back(h["filename"]);
    return out;
  };
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"saffron tariff", {"both.txt", "saffron.txt"}},
           {"tariff saffron", {"both.txt", "saffron.txt"}},
           // No passage holds every word: passages holding some of them answer.
           {"saffron zebra", {"saffron.txt", "both.txt"}},
           {"zebra", {}},
       }) {
    auto got = names(c.query);
    ASSERT_GE(got.size(), c.expected.size()) << c.query;
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.expected.size()), c.expected) << c.query;
  }
}

// A search ranks a bounded number of the newest passages in scope that match: the scope is applied before the
// bound, so a small base is searched whole however many passages of other bases match, and the passages holding
// every word still come first.
TEST_F(SearchOrderTest, ASearchRanksABoundedNumberOfTheNewestPassagesInScope) {
  auto& db = services().db;
  int n = 0;
  auto passage = [&](const std::string& kb, const std::string& name, const std::string& text) {
    std::string id = "doc-bound-" + std::to_string(++n);
    db.exec("INSERT INTO stored_files (id, source, kb_id, filename, mime, size_bytes, status, created_at) "
            "VALUES (?, 'documents', ?, ?, 'text/plain', 1, 'ready', '')", {id, kb, name});
    db.exec("INSERT INTO chunks (file_id, seq, text) VALUES (?, 0, ?)", {id, text});
  };
  db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-small', 'Small', '[]', ''), "
          "('kb-big', 'Big', '[]', '')");
  passage("kb-small", "both.txt", "The saffron tariff was set in spring after a long review of the yearly figures.");
  passage("kb-small", "some.txt", "Saffron only.");
  // The best passage of the big base by far, and the oldest: outside the newest ten.
  passage("kb-big", "oldest.txt", "Saffron tariff. Saffron tariff.");
  for (int i = 0; i < 30; ++i)
    passage("kb-big", "big-" + std::to_string(i) + ".txt",
            "Every saffron tariff is published quarterly with the notes of the board, number " + std::to_string(i) + ".");
  auto names = [&](const std::string& kb, const std::string& query, int candidates) {
    std::vector<std::string> out;
    for (const auto& h : search_passages(services(), FileSpace::Kind::KnowledgeBase, {kb}, query, 8, candidates))
      out.push_back(h["filename"]);
    return out;
  };
  EXPECT_EQ(names("kb-small", "saffron tariff", 10), (std::vector<std::string>{"both.txt", "some.txt"}));
  EXPECT_EQ(names("kb-small", "tariff saffron", kSearchCandidates), (std::vector<std::string>{"both.txt", "some.txt"}));
  std::set<std::string> newest;
  for (int i = 20; i < 30; ++i) newest.insert("big-" + std::to_string(i) + ".txt");
  auto bounded = names("kb-big", "saffron tariff", 10);
  EXPECT_EQ(bounded.size(), 8u);
  for (const auto& name : bounded) EXPECT_TRUE(newest.count(name)) << "outside the newest ten: " << name;
  EXPECT_EQ(names("kb-big", "saffron tariff", kSearchCandidates).front(), "oldest.txt");
}

}  // namespace
}  // namespace vesk::test
