/*
 * Drives attachments, chat assets, artifacts and the reading side of knowledge bases over HTTP
 * against the seeded demo server. Each test logs in, follows the ids and paths found in earlier
 * answers, and checks both the content delivered and the status another account or an anonymous
 * caller gets. Server and database are fresh for each test, so changes such as a rotated link do
 * not reach the next one.
 */
#include "harness.h"
#include "files/office.h"

namespace vesk::test {
namespace {

class FilesTest : public ServerTest {};

TEST_F(FilesTest, AttachmentUploadFlowsIntoTheChatAndItsArchive) {
  std::string token = login("analyst");
  httplib::MultipartFormDataItems form = {{"file", "a,b\n1,2\n", "numbers.csv", "text/csv"}};
  auto up = client_->Post("/api/v1/attachments", auth(token), form);
  ASSERT_EQ(up->status, 201);
  std::string att = body(up)["id"];
  // The name is checked here because it returns below in the download header and in the archive
  // entry.
  EXPECT_EQ(body(up)["filename"], "numbers.csv");

  std::string conv = body(post("/api/v1/conversations", json::object(), token))["id"];
  // The wording matters: asking for a csv export makes the demo chat generate a file, which
  // becomes the second asset next to the upload.
  chat({{"conversation_id", conv}, {"content", "Please export a csv file"}, {"attachment_ids", {att}}}, token);
  json c = body(get("/api/v1/conversations/" + conv, token));
  EXPECT_EQ(c["messages"][0]["attachments"][0]["id"], att);

  // Uploads come before generated files in this list, and the archive entries are expected in the
  // same order.
  json assets = body(get("/api/v1/chats/" + conv + "/assets", token))["items"];
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0]["kind"], "attachment");
  EXPECT_EQ(assets[0]["message_id"], c["messages"][0]["id"]);
  EXPECT_EQ(assets[1]["kind"], "file");
  // Follows the URL the listing itself gives, so a listed asset that cannot be fetched, or whose
  // stated size is wrong, fails here.
  for (const auto& a : assets) {
    auto d = get(a["download_url"], token);
    ASSERT_EQ(d->status, 200);
    EXPECT_EQ(d->body.size(), a["size_bytes"].get<size_t>());
    EXPECT_NE(d->get_header_value("Content-Disposition").find(a["filename"].get<std::string>()), std::string::npos);
  }
  auto zip = get("/api/v1/chats/" + conv + "/assets/archive", token);
  ASSERT_EQ(zip->status, 200);
  EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
  // The archive sorts its entries into uploaded/ and generated/ folders, and the upload must come
  // out byte for byte.
  auto entries = zip_read(zip->body);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "uploaded/numbers.csv");
  EXPECT_EQ((*entries)[0].data, "a,b\n1,2\n");
  EXPECT_EQ((*entries)[1].name, "generated/summary-table.csv");

  // Another account sees none of it.
  std::string admin = login("admin");
  // Being an administrator gives no access to another person's chat files, and the answer is 404
  // rather than 403, so it does not confirm that they exist.
  EXPECT_EQ(get("/api/v1/attachments/" + att + "/download", admin)->status, 404);
  EXPECT_EQ(get("/api/v1/chats/" + conv + "/assets", admin)->status, 404);
  // The form part must be called "file"; the same upload under another field name is a validation
  // error.
  httplib::MultipartFormDataItems wrong_field = {{"upload", "x", "x.txt", "text/plain"}};
  EXPECT_EQ(client_->Post("/api/v1/attachments", auth(token), wrong_field)->status, 422);
}

TEST_F(FilesTest, SampleConversationArchiveHoldsEveryAsset) {
  std::string token = login("analyst");
  json assets = body(get("/api/v1/chats/conv-samples/assets", token))["items"];
  auto zip = get("/api/v1/chats/conv-samples/assets/archive", token);
  auto entries = zip_read(zip->body);
  ASSERT_TRUE(entries);
  // Compares against the listing rather than a fixed number, so samples can be added to the seeded
  // conversation without touching this test.
  EXPECT_EQ(entries->size(), assets.size());
  EXPECT_EQ(assets.back()["kind"], "artifact");
}

TEST_F(FilesTest, ShareLinkFollowsVisibility) {
  std::string owner = login("analyst"), other = login("admin");
  json state = body(get("/api/v1/artifacts/art-text", owner));
  std::string path = state["share_path"];
  EXPECT_EQ(state["share_url"], "http://127.0.0.1:" + std::to_string(port_) + path);
  // Before any change the artifact is private: its API record is hidden from the other account as
  // well.
  EXPECT_EQ(get("/api/v1/artifacts/art-text", other)->status, 404);

  // Expected status for a visitor without a token, another account and the owner. "internal"
  // answers 401 to the anonymous visitor, since logging in would help, while "private" answers 404
  // to both outsiders. "link" stands last because the anonymous requests after the loop need that
  // state.
  struct Case { const char* visibility; int anonymous, other_user, owner_user; } cases[] = {
      {"private", 404, 404, 200}, {"internal", 401, 200, 200}, {"link", 200, 200, 200}};
  for (const auto& c : cases) {
    auto r = patch("/api/v1/artifacts/art-text", {{"visibility", c.visibility}}, owner);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(body(r)["visibility"], c.visibility);
    EXPECT_EQ(get(path)->status, c.anonymous) << c.visibility;
    EXPECT_EQ(get(path, other)->status, c.other_user) << c.visibility;
    EXPECT_EQ(get(path, owner)->status, c.owner_user) << c.visibility;
  }
  auto opened = get(path);
  EXPECT_EQ(opened->body, "Remember to send the stress scenarios by Friday.\n");
  EXPECT_NE(opened->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

  // Both refused values must leave the link as it was; the expiry steps below still rely on
  // visibility "link".
  EXPECT_EQ(patch("/api/v1/artifacts/art-text", {{"visibility", "public"}}, owner)->status, 422);
  EXPECT_EQ(patch("/api/v1/artifacts/art-text", {{"expires_at", "tomorrow"}}, owner)->status, 422);
  // An offset is accepted and normalised to UTC: 10:00 at +02:00 is stored as 08:00Z.
  auto soon = patch("/api/v1/artifacts/art-text", {{"expires_at", "2030-01-01T10:00:00+02:00"}}, owner);
  EXPECT_EQ(body(soon)["expires_at"], "2030-01-01T08:00:00.000Z");
  EXPECT_EQ(body(patch("/api/v1/artifacts/art-text", {{"expires_at", nullptr}}, owner))["expires_at"], nullptr);
  // The expiry lies 60 seconds ahead on the server's own clock, and advancing that clock by 61
  // passes it without a real wait. An expired link answers 410, which tells it apart from one that
  // does not exist.
  patch("/api/v1/artifacts/art-text", {{"expires_at", iso_from_ms(services().now() + 60000)}}, owner);
  EXPECT_EQ(get(path)->status, 200);
  advance(std::chrono::seconds(61));
  EXPECT_EQ(get(path)->status, 410);

  // The expiry is cleared first, otherwise the new link would be expired too and could not answer
  // 200.
  patch("/api/v1/artifacts/art-text", {{"expires_at", nullptr}}, owner);
  // Rotation replaces the path: the old one is then unknown, 404, while visibility carries over to
  // the new one.
  json rotated = body(post("/api/v1/artifacts/art-text/rotate-link", json::object(), owner));
  EXPECT_NE(rotated["share_path"], path);
  EXPECT_EQ(get(path)->status, 404);
  EXPECT_EQ(get(rotated["share_path"])->status, 200);
}

TEST_F(FilesTest, ArtifactDownloadsCarryTheirKindsExtension) {
  std::string token = login("analyst");
  // The title alone has no extension; the download adds one according to the artifact's kind, such
  // as .md for markdown.
  struct Case { const char* id; const char* name; } cases[] = {
      {"art-html", "Liquidity dashboard.html"}, {"art-markdown", "Committee briefing.md"},
      {"art-svg", "Approval flow.svg"}, {"art-text", "Plain note.txt"}};
  for (const auto& c : cases) {
    auto r = get(std::string("/api/v1/artifacts/") + c.id + "/download", token);
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->get_header_value("Content-Disposition").find(c.name), std::string::npos) << c.id;
  }
}

TEST_F(FilesTest, KnowledgeBaseReadSide) {
  std::string token = login("analyst");
  json bases = body(get("/api/v1/kb", token))["items"];
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(bases[0]["id"], "kb-policies");
  EXPECT_EQ(bases[0]["document_count"], 12);
  json folders = body(get("/api/v1/kb/kb-policies/folders", token))["items"];
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]["document_count"], 2);
  EXPECT_EQ(folders[0]["total_document_count"], 2);
  // An empty folder_id asks for the documents at the root only: 10 there and 2 in the folder make
  // the 12 counted on the base.
  EXPECT_EQ(body(get("/api/v1/kb/kb-policies/documents?folder_id=", token))["items"].size(), 10u);
  json inside = body(get("/api/v1/kb/kb-policies/documents?folder_id=kbf-regulation", token))["items"];
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0]["filename"], "basel-iii-summary.pdf");
  json hits = body(post("/api/v1/kb/kb-policies/search", {{"query", "liquidity coverage ratio"}, {"top_k", 8}}, token))["items"];
  ASSERT_FALSE(hits.empty());
  // The first letter is left out so that the match holds for "Liquidity" and "liquidity" alike.
  EXPECT_NE(hits[0]["text"].get<std::string>().find("iquidity"), std::string::npos);
  EXPECT_EQ(post("/api/v1/kb/kb-policies/search", {{"query", ""}}, token)->status, 422);
  EXPECT_EQ(get("/api/v1/kb/kb-nowhere/folders", token)->status, 404);
}

}  // namespace
}  // namespace vesk::test
