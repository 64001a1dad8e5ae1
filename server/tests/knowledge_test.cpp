// Knowledge bases end to end over HTTP: uploads into folder trees, ingestion to a final status, search,
// folder and document management, access checks and restarts.
#include <unistd.h>

#include <filesystem>
#include <set>

#include "auth/demo_settings.h"
#include "files/office.h"
#include "files/samples.h"
#include "harness.h"

namespace vesk::test {
namespace {

// The path is sent whole, folders included, and the server builds the folder tree from it. The
// plain file name of the form part is cut out of it in upload().
struct Upload {
  std::string path;
  std::string bytes;
};

// Gives each test a logged-in administrator and a base of its own, kb-t. The usual order in a test
// is upload(), then settled(), then search() or documents(), because an upload is answered while
// its documents are still queued.
class KnowledgeTest : public ServerTest {
 protected:
  // The parent's setup comes first because the login and the insert both need the server it
  // prepares. The row goes straight into the table, without the API, and its empty department list
  // leaves the base open to everyone.
  void SetUp() override {
    ServerTest::SetUp();
    admin_ = login("admin");
    services().db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-t', 'Test base', '[]', '')");
  }

  // Posts the files as one multipart form. An empty token stands for the administrator, so this
  // helper cannot send an upload without credentials.
  httplib::Result upload(const std::vector<Upload>& files, const std::string& root = "", const std::string& kb = "kb-t",
                         const std::string& token = "") {
    httplib::MultipartFormDataItems form;
    for (const auto& f : files) {
      // With no slash in the path, find_last_of gives npos and adding 1 wraps to 0, so the whole
      // path is the name. "Docs/a.txt" gives "a.txt", while a path with backslashes stays in one
      // piece.
      std::string name = f.path.substr(f.path.find_last_of('/') + 1);
      form.push_back({"files[]", f.bytes, name, "application/octet-stream"});
      // One paths[] field follows each files[] part, in the same order, since nothing else in the
      // form ties a path to its file.
      form.push_back({"paths[]", f.path, "", ""});
    }
    // Left out when empty, so that the tests also cover a request without the field, which places
    // files from the root of the base.
    if (!root.empty()) form.push_back({"root_folder_id", root, "", ""});
    return client_->Post("/api/v1/admin/kb/" + kb + "/documents", auth(token.empty() ? admin_ : token), form);
  }

  // Lists only the documents lying directly in the folder, not those of its subfolders. An empty
  // folder id means the root of the base.
  json documents(const std::string& folder = "", const std::string& kb = "kb-t") {
    return body(get("/api/v1/kb/" + kb + "/documents?folder_id=" + folder, admin_))["items"];
  }
  json folders(const std::string& kb = "kb-t") { return body(get("/api/v1/kb/" + kb + "/folders", admin_))["items"]; }
  // Looks only in kb-t and answers the first folder of that name at any depth, so names should be
  // unique within a test. A missing folder gives "", which documents() would take for the root.
  std::string folder_id(const std::string& name) {
    for (const auto& f : folders())
      if (f["name"] == name) return f["id"];
    return "";
  }

  // Waits until no document of the base is on its way; returns status by path.
  std::map<std::string, json> settled(const std::string& kb = "kb-t") {
    // 3000 rounds of 10 ms allow about 30 seconds, plus the time of the queries.
    for (int round = 0; round < 3000; ++round) {
      // Read from the table and not over HTTP, so one query covers every folder of the base, with
      // the reasons for errors and skips.
      auto rows = services().db.query("SELECT path, status, error, skip_reason FROM stored_files WHERE kb_id = ?", {kb});
      // Any status but these three counts as final. A base without rows is not busy either and
      // gives an empty map at once, so call this only after the upload has been answered.
      bool busy = std::any_of(rows.begin(), rows.end(), [](const json& r) {
        return r["status"] == "queued" || r["status"] == "parsing" || r["status"] == "embedding";
      });
      if (!busy) {
        std::map<std::string, json> out;
        // The key is the full path from the root of the base, such as "Office/report.docx", not
        // the bare file name.
        for (auto& r : rows) out[r["path"]] = r;
        return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with an empty
    // map.
    ADD_FAILURE() << "documents never reached a final status";
    return {};
  }

  // Asks for at most 8 passages, so a size check on the result can tell counts apart only up to 8.
  // A status other than 200 is reported here and does not end the test.
  json search(const std::string& query, const std::string& kb = "kb-t", const std::string& token = "") {
    auto r = post("/api/v1/kb/" + kb + "/search", {{"query", query}, {"top_k", 8}}, token.empty() ? admin_ : token);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["items"];
  }

  // Token of the administrator, used by the helpers whenever a test passes none.
  std::string admin_;
};

// The sentence the tests look for is on the second page, so a citation that always said page 1
// would be caught.
std::string two_page_pdf() {
  return make_pdf("Credit handbook", {{"Collateral is valued every quarter."},
                                      {"Overdraft limits are reviewed by the treasury desk."}});
}

// Eight files go up and three are taken: a.txt, b.md and c.txt. The other five each meet a
// different refusal, and one refused file must not stop the rest.
TEST_F(KnowledgeTest, UploadPlacesFilesAtTheirPathsAndSkipsWhatTheLimitsRefuse) {
  // A null parent creates the folder at the root of the base. Its id then goes along as
  // root_folder_id, so the uploaded paths start below Target.
  std::string target = body(post("/api/v1/admin/kb/kb-t/folders", {{"name", "Target"}, {"parent_id", nullptr}}, admin_))["id"];
  auto r = upload({{"Docs/a.txt", "alpha"},
                   {"Docs/sub/b.md", "# beta"},
                   {"Docs\\sub\\c.txt", "gamma"},  // backslashes from Windows paths
                   {"Docs/node_modules/x.js", "x"},
                   {"Docs/yarn.lock", "lock"},
                   {"Docs/setup.EXE", "MZ"},
                   {"Docs/empty.txt", ""},
                   {"Docs/../escape.txt", "no"}},
                  target);
  ASSERT_EQ(r->status, 200) << r->body;
  json answer = body(r);
  EXPECT_EQ(answer["created"], 3);
  // The answer's "filename" holds the whole relative path with forward slashes, which is why the
  // file sent with backslashes is looked up as "Docs/sub/c.txt".
  std::map<std::string, json> items;
  for (const auto& it : answer["items"]) items[it["filename"]] = it;
  EXPECT_EQ(items["Docs/sub/c.txt"]["status"], "queued");
  EXPECT_EQ(items["Docs/node_modules/x.js"]["skip_reason"], "inside node_modules/, never indexed");
  EXPECT_EQ(items["Docs/yarn.lock"]["skip_reason"], "generated or lock file (*.lock)");
  // The extension is compared without regard to case, and the reason gives it in lower case.
  EXPECT_EQ(items["Docs/setup.EXE"]["skip_reason"], "binary file (.exe)");
  EXPECT_EQ(items["Docs/empty.txt"]["skip_reason"], "empty file");
  // Only the status is checked for a path with "..", not the wording of the reason.
  EXPECT_EQ(items["Docs/../escape.txt"]["status"], "skipped");

  // Target/Docs/sub, made once even though two files name it; nothing made for refused files.
  json tree = folders();
  // Target, Docs and sub. A folder for node_modules would make it four.
  ASSERT_EQ(tree.size(), 3u);
  std::string docs = folder_id("Docs"), sub = folder_id("sub");
  // Docs is listed first although it lies below Target, so the position in the list says nothing
  // about depth.
  EXPECT_EQ(tree[0]["name"], "Docs");
  EXPECT_EQ(tree[0]["parent_id"], target);
  // The total takes in subfolders: a.txt in Docs plus b.md and c.txt in sub make 3. The files
  // refused at upload are not counted.
  EXPECT_EQ(tree[0]["total_document_count"], 3);
  EXPECT_EQ(documents(docs).size(), 1u);
  json in_sub = documents(sub);
  ASSERT_EQ(in_sub.size(), 2u);
  EXPECT_EQ(in_sub[0]["path"], "Target/Docs/sub/b.md");

  // The same tree again replaces contents instead of adding copies; without root_folder_id it lands at the root.
  settled();
  // The path now names Target itself because no root folder is sent. It must meet the existing
  // folders and the existing a.txt, not create a second Target.
  EXPECT_EQ(body(upload({{"Target/Docs/a.txt", "alpha two"}}))["created"], 1);
  EXPECT_EQ(documents(docs).size(), 1u);
  // "alpha two" is 5 + 1 + 3 = 9 bytes, so the row describes the new contents.
  EXPECT_EQ(documents(docs)[0]["size_bytes"], 9);
  settled();
  EXPECT_EQ(search("two")[0]["path"], "Target/Docs/a.txt");
  // The word is in both the old and the new contents, so a second hit would mean that the old
  // passage was left in the index.
  EXPECT_TRUE(search("alpha").size() == 1);

  // An unknown root folder refuses the whole upload. The next check shows that the file did not
  // fall back to the root.
  EXPECT_EQ(upload({{"x.txt", "x"}}, "kbf-nowhere")->status, 404);
  EXPECT_TRUE(documents().empty());
}

TEST_F(KnowledgeTest, EverySupportedTypeReachesAFinalStatusWithItsText) {
  // One word of 30000 letters, with no space at which a passage could be split. The memo that
  // holds it must still become ready and be found.
  std::string big_para(30000, 'w');
  // Each phrase occurs in one file only, so the first hit must be that file. An empty phrase means
  // there is no text to search for. The bytes of binary.dat are given with their length because
  // the zero among them would otherwise end the string.
  struct Case {
    std::string path, bytes, status, phrase;
  } cases[] = {
      {"plain.txt", "The vault opens at nine.", "ready", "vault"},
      {"notes.md", "# Heading\n\nMarkdown about *quokkas*.", "ready", "quokkas"},
      {"table.csv", "name,city\nAnoush,Gyumri\n", "ready", "Gyumri"},
      {"data.json", "{\"river\": \"Hrazdan\"}", "ready", "Hrazdan"},
      {"page.html", "<html><head><script>var hidden = 'scriptword';</script></head><body><p>Visible &amp; "
                    "kept: lanterns</p></body></html>", "ready", "lanterns"},
      {"latin1.txt", std::string("caf\xE9 pr\xEAt bonbon"), "ready", "bonbon"},
      {"handbook.pdf", two_page_pdf(), "ready", "treasury"},
      {"memo.docx", docx_write({{"Heading1", "Memo"}, {"", "Pistachio harvest figures"}, {"", big_para}}), "ready", "Pistachio"},
      {"book.xlsx", xlsx_write({{"Rates", {{"currency", "rate"}, {"dram", "387.5"}}}}), "ready", "dram"},
      {"deck.pptx", pptx_write({"Intro", "Apricot exports grew"}), "ready", "Apricot"},
      {"broken.pdf", "%PDF-1.4\nthis is not really a pdf at all\n%%EOF", "error", ""},
      {"broken.docx", "PK\x03\x04 not a real archive", "error", ""},
      {"binary.dat", std::string("\x01\x02\0\x03", 4), "skipped", ""},
      {"old.doc", "legacy word file", "skipped", ""},
  };
  std::vector<Upload> files;
  for (const auto& c : cases) files.push_back({c.path, c.bytes});
  ASSERT_EQ(upload(files)->status, 200);
  // The paths have no folders here, so the keys of the map are the same names as in the cases.
  auto done = settled();
  for (const auto& c : cases) {
    const json& row = done[c.path];
    EXPECT_EQ(row["status"], c.status) << c.path << " " << row.dump();
    // A failed or skipped document must also say why; an empty reason fails the test.
    if (c.status == "error") EXPECT_FALSE(row["error"].get<std::string>().empty()) << c.path;
    if (c.status == "skipped") EXPECT_FALSE(row["skip_reason"].get<std::string>().empty()) << c.path;
    if (c.phrase.empty()) continue;
    json hits = search(c.phrase);
    ASSERT_FALSE(hits.empty()) << c.phrase;
    // The first hit is compared by name, so a phrase found in the wrong file fails as well as one
    // not found.
    EXPECT_EQ(hits[0]["filename"], c.path) << c.phrase;
  }
  EXPECT_TRUE(search("scriptword").empty());  // scripts are not visible text
  EXPECT_FALSE(search("café").empty());       // Latin-1 bytes read as text, accents folded
  json kb = body(get("/api/v1/kb", admin_))["items"];
  auto base = std::find_if(kb.begin(), kb.end(), [](const json& b) { return b["id"] == "kb-t"; });
  // Two broken and two skipped documents do not keep the base from being ready.
  EXPECT_EQ((*base)["status"], "ready");
  // All 14 files count as documents: 10 ready, 2 in error and 2 skipped. Types refused while they
  // are ingested keep their row, unlike the files refused at upload.
  EXPECT_EQ((*base)["document_count"], static_cast<int>(std::size(cases)));
  // Ten files are ready and each gives at least one passage, so more than 10 means that some file
  // was split into several.
  EXPECT_GT((*base)["chunk_count"].get<int>(), 10);
}

TEST_F(KnowledgeTest, SearchRanksPassagesAndGivesTheirPageAndPath) {
  std::string policies = body(post("/api/v1/admin/kb/kb-t/folders", {{"name", "Policies"}, {"parent_id", nullptr}}, admin_))["id"];
  // All three files mention overdraft, but only the second page of the handbook holds all the
  // words of the first query. That makes the expected order certain without naming any score.
  ASSERT_EQ(upload({{"2026/handbook.pdf", two_page_pdf()},
                    {"deck.pptx", pptx_write({"Welcome", "Overdraft fees fall in May"})},
                    {"other.txt", "The treasury desk is on the third floor. Overdraft is mentioned once."}},
                   policies)->status, 200);
  settled();
  json hits = search("overdraft limits reviewed");
  // The deck and the text file share only "overdraft" with the query, so passages that match some
  // of the words are returned too.
  ASSERT_GE(hits.size(), 3u);
  EXPECT_EQ(hits[0]["filename"], "handbook.pdf");
  EXPECT_EQ(hits[0]["page"], 2);
  EXPECT_EQ(hits[0]["path"], "Policies/2026/handbook.pdf");
  EXPECT_NE(hits[0]["text"].get<std::string>().find("Overdraft limits are reviewed"), std::string::npos);
  // Equal scores are allowed; a score may only not rise from one hit to the next.
  for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i]["score"], hits[i - 1]["score"]);
  json slide = search("fees May");
  ASSERT_FALSE(slide.empty());
  EXPECT_EQ(slide[0]["page"], 2);  // slide number
  // A text file has no pages, and its hits say so with null, not with page 1.
  EXPECT_TRUE(search("floor")[0]["page"].is_null());

  // Query syntax in the text is read as words, never as the index's operators.
  for (const char* odd : {"\"unbalanced", "NEAR(a b", "overdraft*", "col:overdraft", "-", "AND OR NOT"})
    EXPECT_EQ(post("/api/v1/kb/kb-t/search", {{"query", odd}}, admin_)->status, 200) << odd;
  // No match is an empty list, not an error.
  EXPECT_TRUE(search("zebra").empty());
  // A top_k that is not a number is refused and not replaced by a default.
  EXPECT_EQ(post("/api/v1/kb/kb-t/search", {{"query", "x"}, {"top_k", "x"}}, admin_)->status, 422);

  // A moved document is found under its new path; a deleted one is gone from the index.
  std::string doc = hits[0]["document_id"];
  // A null target moves the document to the root, so its path shrinks from
  // "Policies/2026/handbook.pdf" to "handbook.pdf". The search follows without settled(): a move
  // has to show at once, without waiting for ingestion. The document keeps its id.
  ASSERT_EQ(post("/api/v1/admin/kb/kb-t/move", {{"folder_ids", json::array()}, {"document_ids", {doc}},
                                                 {"target_folder_id", nullptr}}, admin_)->status, 200);
  EXPECT_EQ(search("overdraft limits reviewed")[0]["path"], "handbook.pdf");
  ASSERT_EQ(del("/api/v1/admin/kb/kb-t/documents/" + doc, admin_)->status, 200);
  // The other two files still match "overdraft", so the result is not empty and the check has to
  // go by document id.
  json after = search("overdraft limits reviewed");
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const json& h) { return h["document_id"] == doc; }));
  EXPECT_EQ(del("/api/v1/admin/kb/kb-t/documents/" + doc, admin_)->status, 404);
}

// Documents saved by LibreOffice (tests/fixtures/office) in English, Russian and Armenian: found by words of
// each language, cited on their page or slide, and previewed with their tables and slides.
TEST_F(KnowledgeTest, OfficeSuiteDocumentsAreFoundAndPreviewed) {
  const char* names[] = {"report.docx", "rates.xlsx", "deck.pptx", "handbook.pdf", "report.odt", "rates.ods", "deck.odp"};
  std::vector<Upload> files;
  // The fixtures lie under office/, while the uploaded paths start with Office/, so the files
  // arrive in a folder that later lists their ids.
  for (const char* name : names) files.push_back({std::string("Office/") + name, fixture(std::string("office/") + name)});
  ASSERT_EQ(upload(files)->status, 200);
  auto done = settled();
  for (const char* name : {"report.docx", "rates.xlsx", "deck.pptx", "handbook.pdf"})
    EXPECT_EQ(done[std::string("Office/") + name]["status"], "ready") << name << " " << done[std::string("Office/") + name].dump();
  // These formats are stored and then skipped, and the reason tells the user which format to save
  // as instead.
  EXPECT_EQ(done["Office/rates.ods"]["skip_reason"], ".ods files are not indexed; save as .xlsx or PDF");
  EXPECT_EQ(done["Office/deck.odp"]["skip_reason"], ".odp files are not indexed; save as .pptx or PDF");

  // The page is JSON so that it can be null. Word and Excel files carry no page number, a
  // presentation gives the slide and a PDF the page, both counted from 1.
  struct Case {
    const char* query;
    const char* filename;
    json page;
  } cases[] = {
      {"collateral valued quarter", "report.docx", nullptr},
      {"абрикосовые", "report.docx", nullptr},
      {"ծիրանի այգիները", "report.docx", nullptr},  // capitalised in the text
      {"Агробизнес", "report.docx", nullptr},        // a table cell
      {"Ванадзор", "rates.xlsx", nullptr},
      {"Կապան", "rates.xlsx", nullptr},
      {"apricot growers", "deck.pptx", 1},
      {"просрочка", "deck.pptx", 2},
      {"ֆերմերները", "deck.pptx", 3},
      {"vault", "handbook.pdf", 1},
      {"хранилище", "handbook.pdf", 2},
      {"պահոցը", "handbook.pdf", 3},
  };
  for (const auto& c : cases) {
    json hits = search(c.query);
    ASSERT_FALSE(hits.empty()) << c.query;
    EXPECT_EQ(hits[0]["filename"], c.filename) << c.query;
    EXPECT_EQ(hits[0]["page"], c.page) << c.query;
    EXPECT_EQ(hits[0]["path"], std::string("Office/") + c.filename) << c.query;
  }

  // The preview is addressed by document id, so the ids are first collected by file name from the
  // folder listing.
  std::map<std::string, std::string> ids;
  for (const auto& d : documents(folder_id("Office"))) ids[d["filename"]] = d["id"];
  auto preview = [&](const char* name) { return body(get("/api/v1/preview/documents/" + ids[name], admin_)); };
  json report = preview("report.docx");
  EXPECT_EQ(report["kind"], "html");
  // Compares the whole header row, so the cells must keep their order and the three scripts must
  // come through unharmed.
  EXPECT_NE(report["content"].get<std::string>().find("<tr><th>Segment</th><th>Лимит</th><th>Սահմանաչափ</th></tr>"),
            std::string::npos) << report["content"];
  json deck = preview("deck.pptx");
  EXPECT_EQ(deck["kind"], "html");
  EXPECT_EQ(deck["mime"], "application/vnd.openxmlformats-officedocument.presentationml.presentation");  // a fragment
  std::string slides = deck["content"];
  EXPECT_LT(slides.find("1. Quarterly credit review"), slides.find("2. Итоги квартала"));
  EXPECT_LT(slides.find("2. Итоги квартала"), slides.find("3. Եռամսյակի արդյունքները"));
  // find() gives npos, the largest value, for a missing title, and that would pass the "less than"
  // check above. With the third title known to be there, the two comparisons prove that all three
  // exist and stand in order.
  EXPECT_NE(slides.find("3. Եռամսյակի արդյունքները"), std::string::npos);
  json book = preview("rates.xlsx");
  // One table per sheet. The second sheet is checked down to its third row, where the number 9
  // arrives as the text "9".
  ASSERT_EQ(book["tables"].size(), 2u);
  EXPECT_EQ(book["tables"][1]["name"], "Филиалы");
  EXPECT_EQ(book["tables"][1]["rows"][2], (json{"Southern", "Կապան", "9"}));
  EXPECT_EQ(preview("handbook.pdf")["kind"], "pdf");
  // A document that was skipped still has a preview answer, whose kind says that it cannot be
  // shown.
  EXPECT_EQ(preview("deck.odp")["kind"], "unsupported");
}

TEST_F(KnowledgeTest, FolderDeleteInBothModesReportsItsCounts) {
  // Old/ holds 3 files and Old/Sub/ 2 more, Old/Sub/Deep/ 1.
  ASSERT_EQ(upload({{"Old/1.txt", "one"}, {"Old/2.txt", "two"}, {"Old/3.txt", "three"}, {"Old/Sub/4.txt", "four"},
                    {"Old/Sub/5.txt", "five"}, {"Old/Sub/Deep/6.txt", "six"}, {"Keep/7.txt", "seven"}})->status, 200);
  settled();
  std::string old = folder_id("Old");
  json f = folders();
  auto old_row = *std::find_if(f.begin(), f.end(), [](const json& x) { return x["name"] == "Old"; });
  // The plain count covers only files directly in Old, 3. The total adds Sub with 2 and Deep with
  // 1, which makes 6.
  EXPECT_EQ(old_row["document_count"], 3);
  EXPECT_EQ(old_row["total_document_count"], 6);

  json moved = body(del("/api/v1/admin/kb/kb-t/folders/" + old + "?mode=reparent", admin_));
  // Reparenting hands the direct contents of Old to its parent, here the root. Only Sub counts as
  // moved; Deep stays inside Sub and is not counted, nor are the three files below.
  EXPECT_EQ(moved, (json{{"moved_folders", 1}, {"moved_documents", 3}}));
  EXPECT_EQ(documents().size(), 3u);
  // An empty id means that no folder named Old is left.
  EXPECT_EQ(folder_id("Old"), "");
  std::string sub = folder_id("Sub");
  for (const auto& x : folders())
    if (x["name"] == "Sub") EXPECT_TRUE(x["parent_id"].is_null());

  json gone = body(del("/api/v1/admin/kb/kb-t/folders/" + sub + "?mode=cascade", admin_));
  // The counts of a cascade go all the way down: Sub and Deep are 2 folders, and files 4, 5 and 6
  // are 3 documents.
  EXPECT_EQ(gone, (json{{"deleted_folders", 2}, {"deleted_documents", 3}}));
  EXPECT_EQ(folders().size(), 1u);  // Keep
  // A passage matching just one of the words would be returned, so an empty result shows that all
  // three files have left the index.
  EXPECT_TRUE(search("four five six").empty());
  EXPECT_FALSE(search("seven").empty());

  // An unknown mode and a missing one are both refused. There is no default, so a folder is never
  // deleted without the caller saying what happens to its contents.
  EXPECT_EQ(del("/api/v1/admin/kb/kb-t/folders/" + folder_id("Keep") + "?mode=everything", admin_)->status, 422);
  EXPECT_EQ(del("/api/v1/admin/kb/kb-t/folders/" + folder_id("Keep"), admin_)->status, 422);
  EXPECT_EQ(del("/api/v1/admin/kb/kb-t/folders/kbf-nowhere?mode=cascade", admin_)->status, 404);
}

TEST_F(KnowledgeTest, FoldersAreNamedAndMovedWithinTheTreeRules) {
  // Takes JSON and not strings, so that a test can send a number as the name or null as the
  // parent.
  auto create = [&](const json& name, const json& parent) {
    return post("/api/v1/admin/kb/kb-t/folders", {{"name", name}, {"parent_id", parent}}, admin_);
  };
  // Builds the chain A / B / C that the move checks below depend on.
  std::string a = body(create("  A  ", nullptr))["id"];
  std::string b = body(create("B", a))["id"];
  std::string c = body(create("C", b))["id"];
  EXPECT_EQ(folders()[0]["name"], "A");  // trimmed
  // The blank name is empty once trimmed. A slash or ".." would be read as part of a path, where
  // names are joined with slashes. The last two are a number and a name of 300 letters.
  for (const json& bad : {json(""), json("   "), json("a/b"), json(".."), json(5), json(std::string(300, 'n'))})
    EXPECT_EQ(create(bad, nullptr)->status, 422) << bad.dump();
  EXPECT_EQ(create("a", nullptr)->status, 409);  // same name, any case, same parent
  EXPECT_EQ(create("X", "kbf-nowhere")->status, 404);

  // The new name matters later on: it is what collides at the root.
  EXPECT_EQ(patch("/api/v1/admin/kb/kb-t/folders/" + c, {{"name", "Renamed"}}, admin_)->status, 200);
  EXPECT_EQ(patch("/api/v1/admin/kb/kb-t/folders/" + c, {{"name", ""}}, admin_)->status, 422);
  auto move = [&](const json& folder_ids, const json& target) {
    return post("/api/v1/admin/kb/kb-t/move", {{"folder_ids", folder_ids}, {"document_ids", json::array()},
                                               {"target_folder_id", target}}, admin_);
  };
  // Moving A below C would make A its own ancestor, and the whole branch would no longer hang from
  // the root.
  EXPECT_EQ(move({a}, c)->status, 422);  // into its own grandchild
  EXPECT_EQ(move({a}, a)->status, 422);  // into itself
  // C goes to the root and then into A, which shows that both moves work and leaves it with A as
  // its parent for the refused move below.
  EXPECT_EQ(move({c}, nullptr)->status, 200);
  EXPECT_EQ(move({c}, a)->status, 200);
  // Allowed although C is also called "Renamed", because C now lies in A and names need only
  // differ within one parent.
  ASSERT_EQ(create("Renamed", nullptr)->status, 201);
  EXPECT_EQ(move({c}, nullptr)->status, 409);  // a folder of that name is already at the root
  for (const auto& f : folders())
    if (f["id"] == c) EXPECT_EQ(f["parent_id"], a);  // the refused move changed nothing
  EXPECT_EQ(post("/api/v1/admin/kb/kb-t/move", {{"folder_ids", "A"}, {"document_ids", json::array()}}, admin_)->status, 422);
}

// Managing depends on the role and reading on the department. The test checks both against kb-ops,
// which is open only to a department the analyst is not in.
TEST_F(KnowledgeTest, OnlyAdministratorsManageAndOnlyAllowedDepartmentsRead) {
  std::string analyst = login("analyst");
  services().db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-ops', 'Ops only', '[\"dept-ops\"]', '')");
  // Uploaded by the administrator, so that the calls below name a folder and a document that
  // exist.
  ASSERT_EQ(upload({{"Secret/runbook.txt", "the generator codes are rotated weekly"}}, "", "kb-ops")->status, 200);
  settled("kb-ops");
  std::string folder = body(get("/api/v1/kb/kb-ops/folders", admin_))["items"][0]["id"];
  std::string doc = body(get("/api/v1/kb/kb-ops/documents?folder_id=" + folder, admin_))["items"][0]["id"];

  // Real ids rule out a refusal for something missing. kb-policies, which the analyst may read,
  // shows that reading gives no right to manage. The unknown kb-nowhere must also give 403, so the
  // role is checked before the base is looked up.
  struct Call {
    std::string method, path;
  } calls[] = {
      {"POST", "/api/v1/admin/kb/kb-ops/folders"},      {"PATCH", "/api/v1/admin/kb/kb-ops/folders/" + folder},
      {"DELETE", "/api/v1/admin/kb/kb-ops/folders/" + folder + "?mode=cascade"},
      {"POST", "/api/v1/admin/kb/kb-ops/move"},         {"DELETE", "/api/v1/admin/kb/kb-ops/documents/" + doc},
      {"POST", "/api/v1/admin/kb/kb-ops/documents"},    {"POST", "/api/v1/admin/kb/kb-policies/folders"},
      {"POST", "/api/v1/admin/kb/kb-nowhere/documents"},
  };
  // One body with the fields of every call: a name and parent for folders, id lists and a target
  // for moves. Fields a call does not need are simply sent along.
  json any_body = {{"name", "N"}, {"parent_id", nullptr}, {"folder_ids", json::array()}, {"document_ids", {doc}},
                   {"target_folder_id", nullptr}};
  for (const auto& c : calls) {
    httplib::Result r = c.method == "POST"    ? post(c.path, any_body, analyst)
                        : c.method == "PATCH" ? patch(c.path, any_body, analyst)
                                              : del(c.path, analyst);
    EXPECT_EQ(r->status, 403) << c.method << " " << c.path;
  }
  // Repeated with a real multipart form, since the loop sends JSON to the upload address.
  EXPECT_EQ(upload({{"x.txt", "x"}}, "", "kb-ops", analyst)->status, 403);
  // Without a login the answer is 401; 403 is for a known user who lacks the role.
  EXPECT_EQ(post("/api/v1/admin/kb/kb-ops/folders", any_body, "")->status, 401);
  // Neither the folder creations nor the cascade delete may have taken effect before the refusal.
  EXPECT_EQ(folders("kb-ops").size(), 1u);  // nothing changed

  // The base is invisible to a department it is not open to, on every read path.
  json listed = body(get("/api/v1/kb", analyst))["items"];
  EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [](const json& b) { return b["id"] == "kb-ops"; }));
  // 404 and not 403, so the answer does not confirm to the analyst that such a base exists.
  EXPECT_EQ(get("/api/v1/kb/kb-ops/folders", analyst)->status, 404);
  EXPECT_EQ(get("/api/v1/kb/kb-ops/documents?folder_id=", analyst)->status, 404);
  EXPECT_EQ(post("/api/v1/kb/kb-ops/search", {{"query", "generator"}}, analyst)->status, 404);
  EXPECT_EQ(get("/api/v1/preview/documents/" + doc, analyst)->status, 404);
  // The limits need a login but no administrator role.
  EXPECT_EQ(get("/api/v1/ingest/limits", analyst)->status, 200);
  EXPECT_EQ(get("/api/v1/ingest/limits")->status, 401);
}

TEST_F(KnowledgeTest, ChatCitesThePassagesOfUploadedFiles) {
  // Goes into kb-policies because the analyst who asks in the chat can read that base.
  ASSERT_EQ(upload({{"Manuals/handbook.pdf", two_page_pdf()}}, "", "kb-policies")->status, 200);
  settled("kb-policies");
  std::string analyst = login("analyst");
  std::string conversation = body(post("/api/v1/conversations", json::object(), analyst))["id"];
  auto events = chat({{"conversation_id", conversation}, {"content", "Search the knowledge base: who reviews overdraft limits?"}},
                     analyst);
  // Stays null if no sources event arrives, and empty() is true for null, so the assertion below
  // covers that case. The text comes in pieces that have to be joined before it can be searched.
  json sources;
  std::string text;
  for (const auto& e : events) {
    if (e.name == "sources") sources = e.data["items"];
    if (e.name == "text_delta") text += e.data["delta"].get<std::string>();
  }
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources[0]["filename"], "handbook.pdf");
  EXPECT_EQ(sources[0]["path"], "Manuals/handbook.pdf");
  // The page travels from the index through the chat to the citation, so it must still be the
  // second page of the PDF.
  EXPECT_EQ(sources[0]["page"], 2);
  EXPECT_NE(text.find("Overdraft limits are reviewed by the treasury desk"), std::string::npos) << text;
}

// The two files hold nearly the same sentence, so ranking cannot explain why one of them is
// missing. Only the list of bases in the skill can.
TEST_F(KnowledgeTest, ASkillThatNamesKnowledgeBasesSearchesOnlyThose) {
  services().db.exec("INSERT INTO kbs (id, name, department_ids, created_at) VALUES ('kb-u', 'Other base', '[]', '')");
  ASSERT_EQ(upload({{"here.txt", "Zephyr lending covenants, as the test base states them."}})->status, 200);
  ASSERT_EQ(upload({{"there.txt", "Zephyr lending covenants, as the other base states them."}}, "", "kb-u")->status, 200);
  settled();
  settled("kb-u");
  // The skill names only kb-u and has the search tool. The administrator who uses it can read both
  // bases.
  json skill = {{"name", "Other desk"}, {"description", ""}, {"icon", "Sparkles"}, {"system_prompt", ""}, {"about", ""},
                {"tool_names", {"kb_search"}}, {"kb_ids", {"kb-u"}}, {"default_model", nullptr},
                {"is_default", false}, {"enabled", true}};
  auto made = post("/api/v1/admin/skills", skill, admin_);
  ASSERT_EQ(made->status, 201) << made->body;
  std::string conversation = body(post("/api/v1/conversations", json::object(), admin_))["id"];
  // Asks the same question each time, with the extra fields merged into the request, and collects
  // the cited file names. A set, because one file can be cited for several passages.
  auto cited = [&](const json& extra) {
    json request = {{"conversation_id", conversation}, {"content", "Search the knowledge base for zephyr lending covenants"}};
    request.update(extra);
    std::set<std::string> names;
    for (const auto& e : chat(request, admin_))
      if (e.name == "sources")
        for (const auto& item : e.data["items"]) names.insert(item["filename"].get<std::string>());
    return names;
  };
  // The run without a skill is the baseline: if it did not cite both files, the narrower result
  // below would prove nothing.
  const std::set<std::string> everywhere = cited(json::object());
  // Checks only that both are present, since passages from other bases may be cited as well.
  EXPECT_TRUE(everywhere.count("here.txt") && everywhere.count("there.txt"));
  EXPECT_EQ(cited({{"skill_id", body(made)["id"]}}), (std::set<std::string>{"there.txt"}));
}

// The request limit is set above the file limit, so a 40 KB file passes the first and is stopped
// by the second.
class KnowledgeLimitsTest : public KnowledgeTest {
  void configure(Config& cfg) override {
    cfg.max_upload_bytes = 64 * 1024;
    cfg.ingest.max_file_bytes = 32 * 1024;
    cfg.ingest.skip_dirs = {"private"};
  }
};

TEST_F(KnowledgeLimitsTest, LimitsAreConfigurableAndOversizedUploadsStoreNothing) {
  json limits = body(get("/api/v1/ingest/limits", admin_));
  EXPECT_EQ(limits["max_file_bytes"], 32 * 1024);
  // The configured list takes the place of the built-in one and is not added to it.
  EXPECT_EQ(limits["skip_dirs"], json({"private"}));
  EXPECT_GT(limits["max_depth"].get<int>(), 1);

  // 40 KB is over the file limit of 32 KB but under the request limit of 64 KB, so only this file
  // is refused and ok.txt from the same form is still stored.
  json answer = body(upload({{"big.txt", std::string(40 * 1024, 'a')}, {"Private/p.txt", "p"}, {"ok.txt", "fine"}}));
  EXPECT_EQ(answer["created"], 1);
  EXPECT_EQ(answer["items"][0]["skip_reason"], "larger than 32 KB");
  // "Private" matches the configured "private" whatever the case, and the reason repeats the
  // spelling used in the path.
  EXPECT_EQ(answer["items"][1]["skip_reason"], "inside Private/, never indexed");

  // Past the request limit (the larger of both limits, plus room for the form's own bytes).
  // The refusal comes from the declared length, before the body is read: the client is sending only a first
  // part of it when the answer arrives (a client still pushing all of it would meet a closed connection).
  std::string first_part = "--b\r\nContent-Disposition: form-data; name=\"files[]\"; filename=\"a.txt\"\r\n\r\naaaa";
  // Declares 1400 * 1024 = 1,433,600 bytes but sends only the opening of one part. A server that
  // waited for the whole body would never answer here.
  RawAnswer refused = send_raw(port_, "POST /api/v1/admin/kb/kb-t/documents HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Authorization: Bearer " + admin_ + "\r\n"
                                      "Content-Type: multipart/form-data; boundary=b\r\n"
                                      "Content-Length: " + std::to_string(1400 * 1024) + "\r\n\r\n" + first_part);
  ASSERT_EQ(refused.status, 413);
  EXPECT_NE(json::parse(refused.body)["detail"].get<std::string>().find("nothing was stored"), std::string::npos);
  // The one document is ok.txt from the earlier upload; the refused request left nothing behind.
  EXPECT_EQ(documents().size(), 1u);
}

// A server started on a database file, stopped and started again.
class KnowledgeRestartTest : public FileDatabaseTest {};

// Covers both states in which a stop can leave a document: a.txt still queued and b.txt marked as
// being parsed. Nothing is uploaded again after the restart, so both can only become ready if the
// server picks them up itself.
TEST_F(KnowledgeRestartTest, EverythingSurvivesAndUnfinishedWorkResumes) {
  start(false);  // no worker: uploads stay queued as if the server stopped before reaching them
  // Built by hand as pairs of a file and its path, in the order upload() uses, because this
  // fixture does not have that helper.
  httplib::MultipartFormDataItems form = {{"files[]", "Saffron prices rose", "a.txt", "text/plain"},
                                          {"paths[]", "Spices/a.txt", "", ""},
                                          {"files[]", "Sumac is sour", "b.txt", "text/plain"},
                                          {"paths[]", "Spices/b.txt", "", ""}};
  ASSERT_EQ(client_->Post("/api/v1/admin/kb/kb-policies/documents", headers_, form)->status, 200);
  // In this fixture get() answers the parsed body, so it can be indexed directly.
  json folders = get("/api/v1/kb/kb-policies/folders")["items"];
  std::string spices;
  for (const auto& f : folders)
    if (f["name"] == "Spices") spices = f["id"];
  ASSERT_FALSE(spices.empty());
  // One document half-way through when the server stopped.
  app_->services().db.exec("UPDATE stored_files SET status = 'parsing' WHERE filename = 'b.txt'");
  // Taken before the stop, while neither new document has been indexed, so that the count at the
  // end must be higher.
  int64_t chunks_before = get("/api/v1/kb")["items"][0]["chunk_count"];
  stop();

  // The same database file, this time with the worker running.
  start(true);
  json docs;
  // Waits up to about 30 seconds. Running out of rounds is not reported here; the checks after the
  // loop do that. The size is tested first so that no missing element is read.
  for (int round = 0; round < 3000; ++round) {
    docs = get("/api/v1/kb/kb-policies/documents?folder_id=" + spices)["items"];
    if (docs.size() == 2 && docs[0]["status"] == "ready" && docs[1]["status"] == "ready") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]["status"], "ready");
  EXPECT_EQ(docs[1]["status"], "ready");
  auto hits = json::parse(client_->Post("/api/v1/kb/kb-policies/search", headers_, json{{"query", "sumac"}}.dump(),
                                        "application/json")->body)["items"];
  // Exactly one hit: the document interrupted while parsing was indexed, and not twice.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["path"], "Spices/b.txt");
  EXPECT_GT(get("/api/v1/kb")["items"][0]["chunk_count"].get<int64_t>(), chunks_before);
  // The seeded documents indexed on the first run are still found.
  EXPECT_FALSE(json::parse(client_->Post("/api/v1/kb/kb-policies/search", headers_, json{{"query", "liquidity"}}.dump(),
                                         "application/json")->body)["items"].empty());
}


// Knowledge bases as the console manages them: creation with departments, the embedding model they were indexed
// with against the configured one, and reindexing on the ingestion worker.
class KbAdminTest : public KnowledgeTest {
 protected:
  // Looks the base up in the list that every user reads. A base that is not there gives null,
  // which the tests check with is_null().
  json kb(const std::string& id) {
    // Kept in a local variable because ["items"] is a reference into the document. Looping over it
    // straight from the temporary would leave the reference dangling.
    json list = body(get("/api/v1/kb", admin_));
    for (const auto& b : list["items"])
      if (b["id"] == id) return b;
    return nullptr;
  }
  // The assertion ends only this helper on failure; the calling test goes on.
  void set_embedding_model(const std::string& model) {
    auto r = patch("/api/v1/admin/settings", {{"rag_embedding_model", model}}, admin_);
    ASSERT_LT(r->status, 300) << r->body;
  }
  // Follows the reindex as the console does until it is no longer running; answers the last record and every
  // progress figure seen on the way.
  json follow_reindex(const std::string& id, std::vector<int64_t>* seen = nullptr) {
    // Allows about 30 seconds. A reindex has to be started first: a base that was never reindexed
    // answers "done" to the first question.
    for (int round = 0; round < 3000; ++round) {
      auto r = get("/api/v1/admin/kb/" + id + "/reindex", admin_);
      EXPECT_EQ(r->status, 200) << r->body;
      json rec = body(r);
      // Recorded before the status is looked at, so the final figure is in the list too.
      if (seen) seen->push_back(rec["done_docs"].get<int64_t>());
      if (rec["status"] != "running") return rec;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the reindex never finished";
    return nullptr;
  }
};

TEST_F(KbAdminTest, BasesAreCreatedEditedAndDeletedWithTheirDepartments) {
  // The spaces around name and description must go, and the department given twice must be kept
  // once.
  auto created = post("/api/v1/admin/kb", {{"name", "  Credit memos "}, {"description", " Memos "},
                                           {"department_ids", {"dept-risk", "dept-risk"}}}, admin_);
  ASSERT_EQ(created->status, 201) << created->body;
  std::string id = body(created)["id"];
  json rec = kb(id);
  EXPECT_EQ(rec["name"], "Credit memos");
  EXPECT_EQ(rec["description"], "Memos");
  EXPECT_EQ(rec["department_ids"], json({"dept-risk"}));
  EXPECT_EQ(rec["embedding_model"], "bge-m3");  // starts on the configured model: nothing to reindex
  EXPECT_EQ(rec["needs_reindex"], false);

  // A name that is blank once trimmed, a department that does not exist, and a department given as
  // text instead of a list. Creating and editing must refuse them alike.
  struct Bad {
    json body;
    int status;
  } bad[] = {{{{"name", "   "}}, 422}, {{{"name", "X"}, {"department_ids", {"dept-nowhere"}}}, 422},
             {{{"name", "X"}, {"department_ids", "dept-risk"}}, 422}};
  for (const auto& b : bad) {
    EXPECT_EQ(post("/api/v1/admin/kb", b.body, admin_)->status, b.status) << b.body.dump();
    EXPECT_EQ(patch("/api/v1/admin/kb/" + id, b.body, admin_)->status, b.status) << b.body.dump();
  }

  // A department deleted since stays on the base through an edit rather than opening the base to everyone.
  std::string dept = body(post("/api/v1/admin/departments", {{"name", "Treasury"}}, admin_))["id"];
  // Assigned while the department still exists; the deletion that follows leaves its id on the
  // base.
  ASSERT_EQ(patch("/api/v1/admin/kb/" + id, {{"name", "Memos"}, {"department_ids", {dept}}}, admin_)->status, 200);
  ASSERT_EQ(del("/api/v1/admin/departments/" + dept, admin_)->status, 204);
  // The id is now as unknown as "dept-nowhere" above, yet it is accepted because the base already
  // carries it.
  auto kept = patch("/api/v1/admin/kb/" + id, {{"name", "Memos"}, {"description", ""}, {"department_ids", {dept}}}, admin_);
  ASSERT_EQ(kept->status, 200) << kept->body;
  EXPECT_EQ(kb(id)["department_ids"], json({dept}));

  // Gives the base a stored file, so that the check for leftover rows after the deletion has
  // something to find. Waiting for the ingestion keeps the worker out of the deletion.
  ASSERT_EQ(upload({{"a.txt", "alpha"}}, "", id)->status, 200);
  settled(id);
  // A role and a skill that read the base.
  auto analyst_role = [&] {
    const json roles = body(get("/api/v1/admin/roles", admin_))["items"];
    for (const auto& r : roles)
      if (r["id"] == "role-analyst") return r;
    return json();
  };
  json role = analyst_role();
  // A copy from before the base is added; the deletion must bring the role back to exactly this
  // list.
  const json kbs_before = role["kb_ids"];
  role["kb_ids"].push_back(id);
  role.erase("id");
  auto granted = patch("/api/v1/admin/roles/role-analyst", role, admin_);
  ASSERT_EQ(granted->status, 200) << granted->body;
  // Names a second base too, so the test can tell removing one id from clearing the whole list.
  json skill = {{"name", "Memo desk"}, {"description", ""}, {"icon", "Sparkles"}, {"system_prompt", ""}, {"about", ""},
                {"tool_names", {"kb_search"}}, {"kb_ids", {id, "kb-policies"}}, {"default_model", nullptr},
                {"is_default", false}, {"enabled", true}};
  auto made = post("/api/v1/admin/skills", skill, admin_);
  ASSERT_EQ(made->status, 201) << made->body;

  ASSERT_EQ(del("/api/v1/admin/kb/" + id, admin_)->status, 204);
  EXPECT_TRUE(kb(id).is_null());
  // Neither names it any more, so the role's form, saved as it was read, is accepted.
  role = analyst_role();
  // Deleting the base took its id out of the role. A leftover id would be sent back with the form
  // saved below.
  EXPECT_EQ(role["kb_ids"], kbs_before);
  role.erase("id");
  EXPECT_EQ(patch("/api/v1/admin/roles/role-analyst", role, admin_)->status, 200);
  const json skills = body(get("/api/v1/admin/skills", admin_))["items"];
  const std::string skill_id = body(made)["id"];
  auto memo_desk = std::find_if(skills.begin(), skills.end(), [&](const json& sk) { return sk["id"] == skill_id; });
  ASSERT_NE(memo_desk, skills.end());
  EXPECT_EQ((*memo_desk)["kb_ids"], json({"kb-policies"}));
  // Read from the table, since the deleted base can no longer be listed over HTTP.
  EXPECT_FALSE(services().db.one("SELECT id FROM stored_files WHERE kb_id = ?", {id}));
  EXPECT_EQ(del("/api/v1/admin/kb/" + id, admin_)->status, 404);
  EXPECT_EQ(patch("/api/v1/admin/kb/" + id, {{"name", "Y"}}, admin_)->status, 404);
  EXPECT_EQ(get("/api/v1/admin/kb/" + id + "/reindex", admin_)->status, 404);
}

TEST_F(KbAdminTest, OnlyAdministratorsManageBasesOrReindex) {
  std::string analyst = login("analyst");
  EXPECT_EQ(post("/api/v1/admin/kb", {{"name", "Mine"}}, analyst)->status, 403);
  EXPECT_EQ(patch("/api/v1/admin/kb/kb-t", {{"name", "Mine"}}, analyst)->status, 403);
  EXPECT_EQ(del("/api/v1/admin/kb/kb-t", analyst)->status, 403);
  EXPECT_EQ(post("/api/v1/admin/kb/kb-t/reindex", json::object(), analyst)->status, 403);
  EXPECT_EQ(get("/api/v1/admin/kb/kb-t/reindex", analyst)->status, 403);
  // The refused delete and edit came before this, so the base must still be there.
  EXPECT_FALSE(kb("kb-t").is_null());
  EXPECT_EQ(body(get("/api/v1/admin/kb/kb-t/reindex", admin_))["status"], "done");  // never reindexed
}

TEST_F(KbAdminTest, ReindexReadsEveryDocumentAgainAndTakesTheConfiguredModel) {
  // Created through the API and not by an insert, so that it starts with the configured model
  // recorded on it.
  std::string id = body(post("/api/v1/admin/kb", {{"name", "Policies"}}, admin_))["id"];
  ASSERT_EQ(upload({{"a.txt", "The vault opens at nine."}, {"Sub/b.md", "# Quokkas\n\nlive on Rottnest."},
                    {"c.txt", "Overdraft limits."}},
                   "", id)->status, 200);
  settled(id);
  EXPECT_EQ(kb(id)["needs_reindex"], false);

  // Changes only the setting. The base keeps the name of the model it was indexed with, and the
  // difference between the two is what needs_reindex reports.
  set_embedding_model("e5-large");
  json stale = kb(id);
  EXPECT_EQ(stale["needs_reindex"], true);
  EXPECT_EQ(stale["embedding_model"], "bge-m3");

  // Passages lost from the index come back through the reindex, not only the model name changes.
  services().db.exec("DELETE FROM chunks WHERE file_id IN (SELECT id FROM stored_files WHERE kb_id = ?)", {id});
  // Makes sure that the passages are really gone, so a later hit can only come from reading the
  // stored files again.
  EXPECT_TRUE(search("quokkas", id).empty());

  auto started = post("/api/v1/admin/kb/" + id + "/reindex", json::object(), admin_);
  // 202 means accepted, not finished: the worker does the job while the test follows its progress.
  ASSERT_EQ(started->status, 202) << started->body;
  EXPECT_EQ(body(started)["total_docs"], 3);
  std::vector<int64_t> seen;
  json done = follow_reindex(id, &seen);
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["total_docs"], 3);
  EXPECT_EQ(done["done_docs"], 3);
  // Polling may see a figure twice or miss one, so the test asks only that progress never goes
  // back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << json(seen).dump();

  json fresh = kb(id);
  EXPECT_EQ(fresh["needs_reindex"], false);
  EXPECT_EQ(fresh["embedding_model"], "e5-large");
  EXPECT_EQ(fresh["status"], "ready");
  // One hit each: the passages are back and were not written twice.
  EXPECT_EQ(search("quokkas", id).size(), 1u);
  EXPECT_EQ(search("vault", id).size(), 1u);

  // A model cleared in the settings leaves nothing to compare with and nothing to reindex towards.
  set_embedding_model("");
  EXPECT_EQ(kb(id)["needs_reindex"], false);
  EXPECT_EQ(post("/api/v1/admin/kb/" + id + "/reindex", json::object(), admin_)->status, 422);
}

TEST_F(KbAdminTest, AnEmptyBaseFinishesAtOnceAndAStorageFailureEndsInError) {
  std::string empty = body(post("/api/v1/admin/kb", {{"name", "Empty"}}, admin_))["id"];
  set_embedding_model("e5-large");
  // There is no document whose completion could end the run, so the run has to end by itself. It
  // still takes over the new model.
  ASSERT_EQ(post("/api/v1/admin/kb/" + empty + "/reindex", json::object(), admin_)->status, 202);
  json rec = follow_reindex(empty);
  EXPECT_EQ(rec["status"], "done");
  EXPECT_EQ(rec["total_docs"], 0);
  EXPECT_EQ(kb(empty)["needs_reindex"], false);

  ASSERT_EQ(upload({{"report.txt", "Quarterly report."}})->status, 200);
  // The first ingestion has to finish before the trigger exists, so that the reindex is what
  // fails.
  settled();
  // The disk fills up under the worker: passages can no longer be written.
  services().db.exec("CREATE TRIGGER disk_full BEFORE INSERT ON chunks BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  ASSERT_EQ(post("/api/v1/admin/kb/kb-t/reindex", json::object(), admin_)->status, 202);
  rec = follow_reindex("kb-t");
  EXPECT_EQ(rec["status"], "error");
  // The error must name both the document and the cause given by the database.
  EXPECT_NE(rec["error"].get<std::string>().find("report.txt"), std::string::npos) << rec;
  EXPECT_NE(rec["error"].get<std::string>().find("disk is full"), std::string::npos) << rec;
  json failed = kb("kb-t");
  EXPECT_EQ(failed["status"], "error");
  // A failed run does not take over the new model, so the base goes on asking for a reindex.
  EXPECT_EQ(failed["needs_reindex"], true);
  EXPECT_EQ(search("quarterly").size(), 1u);  // the failed write was rolled back: the old passages still answer

  // With the cause removed, a plain second request has to succeed: the failed run must not block a
  // new one or leave the base in error.
  services().db.exec("DROP TRIGGER disk_full");
  ASSERT_EQ(post("/api/v1/admin/kb/kb-t/reindex", json::object(), admin_)->status, 202);
  EXPECT_EQ(follow_reindex("kb-t")["status"], "done");
  EXPECT_EQ(kb("kb-t")["status"], "ready");
  EXPECT_EQ(kb("kb-t")["needs_reindex"], false);
}

}  // namespace
}  // namespace vesk::test
