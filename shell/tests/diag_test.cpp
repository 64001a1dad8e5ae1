#include <gtest/gtest.h>

#include "diag.h"

using namespace brivan;
using nlohmann::json;

TEST(DiagMode, ExactCaseSensitiveMatchesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, ""}, {"1", "idle"}, {"true", "idle"}, {"idle", "idle"}, {"scroll", "scroll"},
      {"TRUE", ""},  {" idle", ""}, {"idle ", ""},    {"Scroll", ""},   {"0", ""},
      {"", ""},      {"\xff\xfe", ""},  // not valid UTF-8
  };
  for (const auto& [value, mode] : cases) EXPECT_EQ(diag_mode_for(value), mode) << (value ? value : "(unset)");
}

TEST(DiagReport, OneCompactLine) {
  const json report = json::parse(R"({
    "mode": "scroll",
    "idle": {"frames": 180, "elapsed_ms": 3001.25, "fps": 59.98, "median_ms": 16.67, "p95_ms": 17.1, "long_frames": 0},
    "scroll": null,
    "screen": "1920x1080",
    "user_agent": "Mozilla/5.0 (X11; Linux x86_64)\nline"
  })");
  const std::string line = diag_report_line(report);
  EXPECT_EQ(line.rfind("DIAG {", 0), 0u);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, even with a line feed inside a string";
  EXPECT_EQ(json::parse(line.substr(5)), report);
  EXPECT_EQ(diag_report_line(json::parse(R"({"a": [1, 2], "b": {"c": "d e"}})")),
            "DIAG {\"a\":[1,2],\"b\":{\"c\":\"d e\"}}\n");
}
