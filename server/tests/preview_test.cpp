/*
 * Checks what the preview endpoints return for stored content and who may open it. The tests log
 * in, ask for previews of seeded items by id, and compare the JSON with the raw or downloaded
 * bytes. Ids are built from a source prefix and a content key, so one table of expectations covers
 * several sources. Raw pages can also be opened with a ticket instead of a bearer token, and the
 * last test follows access rules from direct previews through to the sources cited in a chat.
 */
#include "harness.h"

namespace vesk::test {
namespace {

class PreviewTest : public ServerTest {};

TEST_F(PreviewTest, EveryKindInEverySource) {
  std::string token = login("analyst");
  // `key` is the ending of the seeded id and `kind` is the answer expected for it. They differ
  // where several formats share one display: csv and xlsx are both shown as a table.
  struct Kind { const char* key; const char* kind; } kinds[] = {
      {"markdown", "markdown"}, {"html", "html"}, {"fragment", "html"}, {"text", "text"}, {"code", "code"},
      {"csv", "table"}, {"xlsx", "table"}, {"json", "json"}, {"image", "image"}, {"pdf", "pdf"},
      {"unsupported", "unsupported"}, {"large", "text"}};
  struct Source { const char* source; const char* prefix; } sources[] = {
      {"attachments", "att"}, {"files", "file"}, {"documents", "doc"}, {"project-files", "pf"}};
  for (const auto& s : sources) {
    for (const auto& k : kinds) {
      // For example, prefix "pf" and key "csv" give "pf-csv". Twelve keys in four sources make 48
      // previews.
      std::string id = std::string(s.prefix) + "-" + k.key;
      auto r = get(std::string("/api/v1/preview/") + s.source + "/" + id, token);
      ASSERT_EQ(r->status, 200) << id;
      json p = body(r);
      EXPECT_EQ(p["kind"], k.kind) << id;
      // The keys are wrapped in std::string because == on two C strings would compare pointers,
      // not text.
      EXPECT_EQ(p["truncated"], std::string(k.key) == "large" || std::string(k.key) == "xlsx") << id;
      auto download = get(p["download_url"], token);
      ASSERT_EQ(download->status, 200) << id;
      // The download has the full size even when the preview is truncated.
      EXPECT_EQ(download->body.size(), p["size_bytes"].get<size_t>()) << id;
    }
  }
  struct Art { const char* id; const char* kind; } arts[] = {
      {"art-html", "html"}, {"art-markdown", "markdown"}, {"art-svg", "image"}, {"art-text", "text"}};
  for (const auto& a : arts) EXPECT_EQ(body(get(std::string("/api/v1/preview/artifacts/") + a.id, token))["kind"], a.kind);
}

TEST_F(PreviewTest, ContentOfEachKind) {
  std::string token = login("analyst");
  auto preview = [&](const std::string& id) { return body(get("/api/v1/preview/files/" + id, token)); };
  json code = preview("file-code");
  EXPECT_EQ(code["language"], "python");
  EXPECT_NE(code["content"].get<std::string>().find("def expected_loss"), std::string::npos);

  json full = preview("file-html");
  EXPECT_EQ(full["mime"], "text/html");
  json fragment = preview("file-fragment");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(fragment["content"].get<std::string>().rfind("<h1>Credit memo: Araks LLC</h1>", 0), 0u);
  EXPECT_NE(fragment["content"].get<std::string>().find("<ul><li>"), std::string::npos);
  EXPECT_NE(fragment["mime"], "text/html");  // a fragment, shown without scripts

  json csv = preview("file-csv");
  ASSERT_EQ(csv["tables"].size(), 1u);
  EXPECT_EQ(csv["tables"][0]["rows"][0][0], "date");
  EXPECT_EQ(csv["tables"][0]["rows"][1][2], "Customer 1, Ltd");  // quoted comma stays in its cell
  // The header counts as a row: 25 rows are the header and 24 records.
  EXPECT_EQ(csv["tables"][0]["rows"].size(), 25u);

  json book = preview("file-xlsx");
  ASSERT_EQ(book["tables"].size(), 2u);
  EXPECT_EQ(book["tables"][0]["name"], "Summary");
  EXPECT_EQ(book["tables"][0]["truncated"], false);
  // Cells arrive as text, numbers included. The extra parentheses keep the macro from splitting
  // its arguments at the commas inside the braces.
  EXPECT_EQ(book["tables"][0]["rows"][1], (json{"Retail", "620", "41200000"}));
  EXPECT_EQ(book["tables"][1]["name"], "Loans");
  // Truncation is reported for each sheet. Loans stops at 500 rows while Summary is whole, and the
  // preview of the workbook as a whole counts as truncated.
  EXPECT_EQ(book["tables"][1]["truncated"], true);
  EXPECT_EQ(book["tables"][1]["rows"].size(), 500u);

  json large = preview("file-large");
  EXPECT_LT(large["content"].get<std::string>().size(), large["size_bytes"].get<size_t>());

  // These kinds carry no text in the preview; their bytes are fetched from the raw address
  // instead.
  for (const char* id : {"file-image", "file-pdf", "file-unsupported"}) EXPECT_TRUE(preview(id)["content"].is_null()) << id;
  auto png = get("/api/v1/preview/files/file-image/raw", token);
  // The PNG signature starts with a non-text byte, so the letters are at positions 1 to 3.
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  auto pdf = get("/api/v1/preview/files/file-pdf/raw", token);
  EXPECT_EQ(pdf->body.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf->body.find("/Count 3"), std::string::npos);
}

TEST_F(PreviewTest, TicketOpensRawHtmlWithoutTheTokenForAShortTime) {
  std::string token = login("analyst");
  // With neither token nor ticket the raw page is refused.
  EXPECT_EQ(get("/api/v1/preview/attachments/att-html/raw")->status, 401);
  auto t = post("/api/v1/preview/attachments/att-html/ticket", json::object(), token);
  ASSERT_EQ(t->status, 200);
  std::string raw_url = body(t)["raw_url"];
  auto page = get(raw_url);  // no bearer token
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->body.rfind("<!doctype html>", 0), 0u);
  std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("sandbox allow-scripts"), std::string::npos);  // opaque origin even when opened on its own

  std::string other = raw_url;
  // Both ids have 8 characters. Only the id changes and the ticket stays, so the 403 shows that a
  // ticket opens just the item it was issued for.
  other.replace(other.find("att-html"), 8, "att-json");
  EXPECT_EQ(get(other)->status, 403);
  // This must come after the mismatch check, since an expired ticket answers 401 rather than 403.
  advance(std::chrono::seconds(61));
  EXPECT_EQ(get(raw_url)->status, 401);
}

TEST_F(PreviewTest, AccessFollowsOwnershipAndProjects) {
  std::string admin = login("admin"), analyst = login("analyst");
  // Another user's item answers 404, the same as an item that does not exist, so the status does
  // not reveal it. Being an administrator makes no difference here.
  EXPECT_EQ(get("/api/v1/preview/attachments/att-pdf", admin)->status, 404);
  EXPECT_EQ(get("/api/v1/preview/files/file-pdf", admin)->status, 404);
  // Issuing a ticket applies the same ownership check; otherwise a ticket would be a way around
  // the preview's refusal.
  EXPECT_EQ(post("/api/v1/preview/files/file-pdf/ticket", json::object(), admin)->status, 404);
  EXPECT_EQ(get("/api/v1/preview/documents/doc-pdf", admin)->status, 200);
  EXPECT_EQ(get("/api/v1/preview/project-files/pf-pdf", admin)->status, 404);  // not in the Risk department
  EXPECT_EQ(get("/api/v1/preview/artifacts/art-html", admin)->status, 200);    // shared by link
  EXPECT_EQ(get("/api/v1/preview/artifacts/art-svg", admin)->status, 404);     // private
  EXPECT_EQ(get("/api/v1/preview/nowhere/x", analyst)->status, 404);

  // Knowledge documents follow their base's departments: the Operations newcomer reads none of Risk's.
  std::string newhire = login("newhire");
  // This account starts with a forced password change, so that is settled before its access is
  // tested. The same token goes on working afterwards.
  ASSERT_EQ(post("/api/v1/auth/change-password",
                 {{"old_password", password("newhire")}, {"new_password", "operations-passphrase"}}, newhire)->status, 200);
  EXPECT_EQ(get("/api/v1/preview/documents/doc-pdf", newhire)->status, 404);
  EXPECT_EQ(get("/api/v1/kb/kb-policies/documents?folder_id=", newhire)->status, 404);
  // Listing the bases succeeds with an empty list, whereas naming one directly is a 404.
  EXPECT_EQ(body(get("/api/v1/kb", newhire))["items"].size(), 0u);
  EXPECT_EQ(get("/api/v1/preview/documents/doc-pdf", analyst)->status, 200);
  // Nor does a knowledge search in the chat cite them.
  std::string conv = body(post("/api/v1/conversations", json::object(), newhire))["id"];
  // The check on the items sits inside a loop, so without this flag a chat that sent no sources
  // event would pass without testing anything.
  bool searched = false;
  for (const auto& e : chat({{"conversation_id", conv}, {"content", "search the knowledge base"}}, newhire))
    if (e.name == "sources") {
      searched = true;
      EXPECT_TRUE(e.data["items"].empty()) << e.data.dump();
    }
  EXPECT_TRUE(searched);
  EXPECT_EQ(get("/api/v1/preview/files/file-missing", analyst)->status, 404);
}

}  // namespace
}  // namespace vesk::test
