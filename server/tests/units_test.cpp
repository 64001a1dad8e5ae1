#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/config.h"
#include "core/crypto.h"
#include "chat/demo_model.h"
#include "files/office.h"

namespace vesk {
namespace {

TEST(Units, PasswordHashesAreSaltedAndVerify) {
  std::string a = hash_password("correct horse"), b = hash_password("correct horse");
  EXPECT_NE(a, b);
  EXPECT_TRUE(verify_password("correct horse", a));
  EXPECT_FALSE(verify_password("correct horsf", a));
  EXPECT_FALSE(verify_password("correct horse", "plain"));
  EXPECT_NE(random_token(), random_token());
}

TEST(Units, IsoTimesRoundTrip) {
  EXPECT_EQ(iso_from_ms(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(ms_from_iso("1970-01-01T00:00:01.5Z"), 1500);
  EXPECT_EQ(ms_from_iso("2026-12-14T06:00+02:00"), ms_from_iso("2026-12-14T04:00:00Z"));
  EXPECT_EQ(ms_from_iso("2026-12-14T04:00"), ms_from_iso("2026-12-14T04:00:00.000Z"));
  for (const char* bad : {"", "tomorrow", "2026-13-01T00:00Z", "2026-12-14T04:00:00Zjunk"}) EXPECT_FALSE(ms_from_iso(bad)) << bad;
}

TEST(Units, OfficeFilesRoundTrip) {
  auto entries = zip_read(zip_write({{"a.txt", std::string(5000, 'x')}, {"b/c.bin", std::string("\0\1\2", 3)}}));
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].data, std::string(5000, 'x'));
  EXPECT_EQ((*entries)[1].name, "b/c.bin");
  EXPECT_EQ((*entries)[1].data.size(), 3u);
  EXPECT_FALSE(zip_read("not a zip at all, definitely not"));

  auto sheets = xlsx_read(xlsx_write({{"One", {{"a", "1"}, {"<b&c>", "2.5"}}}, {"Two", {{"x"}, {"", "", "z"}}}}));
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[0].rows[1][0], "<b&c>");
  EXPECT_EQ((*sheets)[0].rows[1][1], "2.5");
  EXPECT_EQ((*sheets)[1].rows[1], (std::vector<std::string>{"", "", "z"}));
  EXPECT_EQ(docx_to_html(docx_write({{"Heading1", "T <1>"}, {"", "p"}})), "<h1>T &lt;1&gt;</h1><p>p</p>");
}

TEST(Units, DeltasNeverSplitCharactersAndRejoinExactly) {
  std::string text = "Готово — всё в порядке ✓ and the table\n| a | b |\n";
  auto parts = split_deltas(text);
  std::string joined;
  for (const auto& p : parts) {
    ASSERT_FALSE(p.empty());
    EXPECT_NE(static_cast<unsigned char>(p[0]) & 0xC0, 0x80) << p;
    joined += p;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(parts.size(), 2u);
  EXPECT_EQ(title_from_message("  Short question?\nmore"), "Short question?");
  EXPECT_LE(title_from_message(std::string(200, 'a')).size(), 64u);
}

TEST(Units, CommandLine) {
  Config cfg;
  bool help = false;
  EXPECT_FALSE(parse_command_line({"--port", "0", "--db", ":memory:", "--seed", "demo", "--test-controls"}, cfg, help));
  EXPECT_EQ(cfg.port, 0);
  EXPECT_EQ(cfg.host, "127.0.0.1");
  EXPECT_TRUE(cfg.seed_demo && cfg.test_controls);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"}, {"--seed", "prod"}, {"--frobnicate"}, {"--db"}})
    EXPECT_TRUE(parse_command_line(bad, cfg, help)) << bad[0];
}

}  // namespace
}  // namespace vesk
