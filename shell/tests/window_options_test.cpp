/*
 * Checks how a request for a new window, sent as JSON, becomes window settings. own_page reduces a
 * URL to a local page path or yields nullopt. window_settings_from takes the options and a
 * fallback title and returns a variant: WindowSettings on success, or a string giving the reason
 * for refusal. Reading the wrong alternative with std::get throws, so the tests assert which one
 * is held before looking inside.
 */
#include <gtest/gtest.h>

#include <array>

#include "window_options.h"

using namespace brivan;
using nlohmann::json;

TEST(WindowOptions, OnlyOurOwnPagesAreLoaded) {
  const std::pair<const char*, const char*> own[] = {
      {"index.html#/viewer/files/42", "/index.html#/viewer/files/42"},
      {"/index.html#/viewer/documents/a%2Fb", "/index.html#/viewer/documents/a%2Fb"},
      {"#/viewer/files/1", "/#/viewer/files/1"},
      {"", "/index.html"},
      {"brivan://localhost/index.html#/x", "/index.html#/x"},
      {"brivan://localhost#/x", "/#/x"},
  };
  for (const auto& [url, page] : own) EXPECT_EQ(own_page(url), std::optional<std::string>(page)) << url;
  for (const char* foreign : {"https://example.org/", "http://127.0.0.1:8000/", "//evil.example/x", "javascript:alert(1)",
                              "file:///etc/passwd", "data:text/html,<b>x</b>", "brivan://localhost.evil/x",
                              "brivan://other/index.html", "\\\\evil\\x"}) {
    EXPECT_EQ(own_page(foreign), std::nullopt) << foreign;
  }
}

TEST(WindowOptions, ViewerOptionsBecomeWindowSettings) {
  const auto parsed = window_settings_from(json::parse(R"({
    "label": "viewer-files-42", "url": "index.html#/viewer/files/42", "title": "Report.pdf",
    "width": 1100, "height": 800, "minWidth": 520, "minHeight": 400, "center": true, "resizable": true,
    "theme": "dark", "backgroundColor": [11, 11, 12], "dragDropEnabled": false })"),
                                           "Brivan Demo");
  // The streamed std::get is evaluated only when the assertion fails, which is when the string is
  // held.
  ASSERT_TRUE(std::holds_alternative<WindowSettings>(parsed)) << std::get<std::string>(parsed);
  const auto& s = std::get<WindowSettings>(parsed);
  EXPECT_EQ(s.label, "viewer-files-42");
  EXPECT_EQ(s.url, "/index.html#/viewer/files/42");
  EXPECT_EQ(s.title, "Report.pdf");
  EXPECT_EQ((std::array{s.width, s.height, s.min_width, s.min_height}), (std::array{1100, 800, 520, 400}));
  EXPECT_TRUE(s.center);
  EXPECT_FALSE(s.file_drop);
  // Three colour components leave alpha at 255, fully opaque.
  EXPECT_EQ((std::array{s.bg_r, s.bg_g, s.bg_b, s.bg_a}), (std::array<unsigned char, 4>{11, 11, 12, 255}));
}

TEST(WindowOptions, ColoursInEveryFormTheWebSends) {
  // Hex 0b is 11 and 0c is 12, so all five spellings must give the same four bytes.
  for (const char* colour : {R"([11, 11, 12])", R"([11, 11, 12, 255])", R"("#0b0b0c")", R"("#0b0b0cff")",
                             R"({"red": 11, "green": 11, "blue": 12, "alpha": 255})"}) {
    const auto parsed = window_settings_from(
        json{{"label", "viewer-a-1"}, {"backgroundColor", json::parse(colour)}}, "t");
    ASSERT_TRUE(std::holds_alternative<WindowSettings>(parsed)) << colour;
    const auto& s = std::get<WindowSettings>(parsed);
    EXPECT_EQ((std::array{s.bg_r, s.bg_g, s.bg_b, s.bg_a}), (std::array<unsigned char, 4>{11, 11, 12, 255})) << colour;
  }
}

TEST(WindowOptions, RefusalsNameTheProblem) {
  const std::pair<json, const char*> cases[] = {
      {json::parse(R"({"url": "index.html"})"), "invalid window label: "},
      {json::parse(R"({"label": "viewer files"})"), "invalid window label: viewer files"},
      {json::parse(R"({"label": "viewer-x", "url": "https://example.org"})"),
       "only the application's own pages can be opened in a window"},
      {json::parse(R"({"label": "viewer-x", "backgroundColor": "dark"})"), "invalid backgroundColor"},
      {json::parse(R"({"label": "viewer-x", "backgroundColor": ["a", 1, 2]})"), "invalid backgroundColor"},
      {json::parse(R"([1])"), "options must be an object"},
  };
  for (const auto& [options, why] : cases) {
    const auto parsed = window_settings_from(options, "t");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << options.dump();
    EXPECT_EQ(std::get<std::string>(parsed), why);
  }
  const auto defaults = std::get<WindowSettings>(window_settings_from(json{{"label", "viewer-x"}}, "Brivan Demo"));
  EXPECT_EQ(defaults.title, "Brivan Demo");
  EXPECT_EQ(defaults.url, "/index.html");
  EXPECT_TRUE(defaults.file_drop);
}

TEST(WindowOptions, OutOfRangeNumbersAreClampedNotConverted) {
  // A double above 2^31 turned into an int before the clamp is undefined (on x86 it wraps to a
  // negative number, so the window would come out 1 pixel wide).
  const auto parsed = window_settings_from(json::parse(R"({"label": "viewer-x", "width": 1e300, "height": -5e20,
    "minWidth": 4294967296.5, "minHeight": 0.2, "backgroundColor": [1e300, -1e300, 127.6, 3e9]})"), "t");
  ASSERT_TRUE(std::holds_alternative<WindowSettings>(parsed));
  const auto& s = std::get<WindowSettings>(parsed);
  // Sizes are held to 1..16384: 1e300 and 4294967296.5 drop to the top, while -5e20 and 0.2 rise
  // to 1.
  EXPECT_EQ((std::array{s.width, s.height, s.min_width, s.min_height}), (std::array{16384, 1, 16384, 1}));
  // Colour components are held to 0..255 and rounded, so 127.6 gives 128 where truncation would
  // give 127.
  EXPECT_EQ((std::array{s.bg_r, s.bg_g, s.bg_b, s.bg_a}), (std::array<unsigned char, 4>{255, 0, 128, 255}));
}
