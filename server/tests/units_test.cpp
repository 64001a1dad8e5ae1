/*
 * Exercises the server's basic helpers directly, without starting a server: password hashes, JSON
 * text, ISO times, office files, streamed deltas and the command line. Tests share no state, and
 * the only storage is an in-memory database for checking how JSON columns are read. Expected
 * values are often exact bytes, so output that is still valid but spelled differently fails here.
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/config.h"
#include "core/crypto.h"
#include "core/db.h"
#include "chat/demo_model.h"
#include "files/office.h"
#include "http/json_text.h"

namespace vesk {
namespace {

TEST(Units, PasswordHashesAreSaltedAndVerify) {
  // The same password hashes differently each time, so checking one means reading the salt back
  // from the stored hash, not comparing two fresh hashes.
  std::string a = hash_password("correct horse"), b = hash_password("correct horse");
  EXPECT_NE(a, b);
  EXPECT_TRUE(verify_password("correct horse", a));
  EXPECT_FALSE(verify_password("correct horsf", a));
  EXPECT_FALSE(verify_password("correct horse", "plain"));
  EXPECT_NE(random_token(), random_token());
}

TEST(Units, JsonTextIsValidWhateverTheBytes) {
  struct Case { std::string in, out; };
  // Broken UTF-8 becomes U+FFFD (EF BF BD), one for each rejected byte: C0 AF gives two, ED A0 80
  // three. The NUL case passes its length, 9, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and \\ slash", "\"quote \\\" and \\\\ slash\""},
      {"tab\tnew\nline\r\b\f", "\"tab\\tnew\\nline\\r\\b\\f\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"\xD0\x9F\xD1\x80\xD0\xB8 \xD5\x80 \xF0\x9F\x98\x80", "\"\xD0\x9F\xD1\x80\xD0\xB8 \xD5\x80 \xF0\x9F\x98\x80\""},
      {"cut \xD0", "\"cut \xEF\xBF\xBD\""},                      // a sequence cut by the end
      {"lone \x80 byte", "\"lone \xEF\xBF\xBD byte\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"too high \xF4\x90\x80\x80", "\"too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
    // A second opinion from the parser, in case an expected text above is itself wrong.
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
  }
  // As ASCII: the same values, every character beyond ASCII escaped (astral ones as surrogate pairs).
  const Case ascii[] = {
      {"\xD0\x9F\xD1\x80 \xE2\x80\x94 \xF0\x9F\x98\x80 \"q\"", "\"\\u041f\\u0440 \\u2014 \\ud83d\\ude00 \\\"q\\\"\""},
      {"cut \xD0", "\"cut \\ufffd\""},
      {"lone \x80 \xC0\xAF", "\"lone \\ufffd \\ufffd\\ufffd\""},
  };
  for (const auto& c : ascii) {
    std::string out;
    append_json_string(out, c.in, true);
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Stored JSON text keeps its structure; only the characters inside its strings are escaped.
  const std::string stored = "{\"q\": [\"\xD0\x81\xD0\xB6 \xF0\x9F\x98\x80\", 1.5, null], \"k\\\"\xE2\x9C\x93\": {}}";
  std::string escaped;
  append_json_text_ascii(escaped, stored);
  EXPECT_EQ(escaped, "{\"q\": [\"\\u0401\\u0436 \\ud83d\\ude00\", 1.5, null], \"k\\\"\\u2713\": {}}");
  EXPECT_EQ(nlohmann::json::parse(escaped), nlohmann::json::parse(stored));
  std::string damaged;
  // The literal is split after \xFF because b is a hex digit and would be read as part of the
  // escape.
  append_json_text_ascii(damaged, "[\"a\xFF" "b\"]");
  EXPECT_EQ(nlohmann::json::parse(damaged), nlohmann::json::array({"a\xEF\xBF\xBD" "b"}));
  // A column holding JSON is read as its text only when that text is JSON.
  Db db(":memory:");
  // Column c has no type, so the 5 in row 4 stays an integer. It reads as null, like the cut text
  // in row 2.
  db.exec("CREATE TABLE t (n INTEGER, c)");
  db.exec("INSERT INTO t VALUES (1, '[{\"a\": 1}]'), (2, '[{\"a\": '), (3, NULL), (4, 5), (5, '{\"b\": [true, null]}')");
  std::vector<nlohmann::json> read;
  for (const auto& row : db.query("SELECT " + checked_json_column("c") + " FROM t ORDER BY n")) read.push_back(row["c"]);
  EXPECT_EQ(read, (std::vector<nlohmann::json>{"[{\"a\": 1}]", nullptr, nullptr, nullptr, "{\"b\": [true, null]}"}));
}

TEST(Units, IsoTimesRoundTrip) {
  EXPECT_EQ(iso_from_ms(0), "1970-01-01T00:00:00.000Z");
  // The fraction is part of a second, not a count of milliseconds: 1000 + 500.
  EXPECT_EQ(ms_from_iso("1970-01-01T00:00:01.5Z"), 1500);
  EXPECT_EQ(ms_from_iso("2026-12-14T06:00+02:00"), ms_from_iso("2026-12-14T04:00:00Z"));
  // A time without a zone is read as UTC, and the seconds may be left out.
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

  // Empty cells before a filled one must survive, or "z" would move from the third column to the
  // first.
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
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a part starting with one would
    // mean a character was cut.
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
  // A false result means the arguments were accepted. No host is given here, so the default is
  // checked below.
  EXPECT_FALSE(parse_command_line({"--port", "0", "--db", ":memory:", "--seed", "demo", "--test-controls"}, cfg, help));
  EXPECT_EQ(cfg.port, 0);
  EXPECT_EQ(cfg.host, "127.0.0.1");
  EXPECT_TRUE(cfg.seed_demo && cfg.test_controls);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"}, {"--seed", "prod"}, {"--frobnicate"}, {"--db"}})
    EXPECT_TRUE(parse_command_line(bad, cfg, help)) << bad[0];
}

}  // namespace
}  // namespace vesk
