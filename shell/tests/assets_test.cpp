/*
 * Checks how a request path becomes an answer: the lookup picks a record, the record is
 * decompressed, and the answer gets its content type and, for HTML, the policy header. The serving
 * tests share one small table that is built afresh for each of them, while the decompression tests
 * make their own records, one from junk bytes and one from a large text.
 */
#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "assets.h"

using namespace brivan;

namespace {

const std::string kIndex = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
const std::string kCsp = "default-src 'self'";

class AssetServing : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.add("/index.html", kIndex);
    fx.add("/assets/index-Ab12.js", "export const x = 1;");
    fx.add("/assets/pdf.worker-Cd34.mjs", "self.onmessage = () => {};");
    fx.add("/assets/index-Ef56.css", "body{}");
    fx.add("/manifest.webmanifest", "{\"name\":\"Brivan Pro\"}");
    // The explicit length keeps the zero byte inside the string; without it the content would end
    // at "wOF2".
    fx.add("/fonts/inter.woff2", std::string("wOF2\0\1", 6));
    fx.add("/brand/wave-logo.svg", "<svg/>");
    fx.add("/favicon.ico", std::string("\0\0\1\0", 4));
    fx.add("/icon-192.png", "\x89PNG\r\n");
    fx.add("/guide.html", "<!doctype html><p>guide</p>");
    fx.add("/docs/index.html", "<!doctype html><p>docs</p>");
    // The same bytes as the PNG icon under a name without an extension, so only the content can
    // give its type.
    fx.add("/blob", "\x89PNG\r\n");
    table = AssetTable(fx.records());
  }
  // Declared before the table and so destroyed after it, because the records point into strings
  // this fixture owns.
  AssetFixture fx;
  AssetTable table;
};

}  // namespace

TEST_F(AssetServing, LooksPathsUpInOrderEndingWithTheEntryPage) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/chat/42", "/index.html"},        // deep link without a fragment
      {"/no/such/file.js", "/index.html"},  // unknown path
      {"/guide", "/guide.html"},
      {"/guide/", "/guide.html"},  // one trailing slash dropped
      {"/docs", "/docs/index.html"},
      {"/assets/index-Ab12.js", "/assets/index-Ab12.js"},
      {"/assets/index-Ab12.js/", "/assets/index-Ab12.js"},
  };
  for (const auto& [request, expected] : cases) {
    const AssetRecord* r = resolve_asset(table, request);
    ASSERT_NE(r, nullptr) << request;
    EXPECT_STREQ(r->path, expected) << request;
  }
}

TEST_F(AssetServing, HtmlAnswersCarryThePolicyOthersDoNot) {
  // The last two paths name no file and still answer 200 with the entry page, so the policy has to
  // come with the fallback as well.
  for (const char* path : {"/", "/index.html", "/chat/42", "/unknown"}) {
    AssetResponse r = serve_asset(table, path, kCsp);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "text/html") << path;
    EXPECT_EQ(r.body, kIndex) << path;
    ASSERT_FALSE(r.headers.empty());
    EXPECT_EQ(r.headers.front(), (std::pair<std::string, std::string>{"Content-Security-Policy", kCsp})) << path;
  }
  AssetResponse js = serve_asset(table, "/assets/index-Ab12.js", kCsp);
  EXPECT_EQ(js.content_type, "text/javascript");
  EXPECT_EQ(js.body, "export const x = 1;");
  for (const auto& [name, value] : js.headers) EXPECT_NE(name, "Content-Security-Policy");
}

TEST_F(AssetServing, ContentTypesFollowTheExtensionOrTheBytes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/pdf.worker-Cd34.mjs", "text/javascript"},
      {"/assets/index-Ef56.css", "text/css"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/brand/wave-logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/icon-192.png", "image/png"},
      {"/blob", "image/png"},  // no extension: sniffed
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(serve_asset(table, path, kCsp).content_type, type) << path;
}

TEST(AssetDecompression, RejectsCorruptData) {
  const unsigned char junk[] = {0xff, 0xfe, 0xfd, 0x00, 0x13};
  // The size must come from sizeof, since the junk holds a zero byte in the middle.
  AssetRecord r{"/x.js", junk, sizeof junk};
  EXPECT_THROW(decompress(r), std::runtime_error);
}

TEST(AssetDecompression, RestoresLargeFilesExactly) {
  std::string big;
  // The changing numbers keep the text from being one repeated line: i = 1 gives 7919, and i = 127
  // gives 1005713 % 1000003 = 5710.
  for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i * 7919 % 1000003) + "\n";
  AssetFixture fx;
  fx.add("/assets/big.js", big);
  EXPECT_EQ(decompress(fx.records()[0]), big);
}
